/*
 * Groups the kept pairs of the comparison files by source text, so that one lookup reaches all
 * definitions of a source. Build walks the pairs twice: first it finds or creates a history per
 * distinct source through a hash table and counts its pairs, then it lays pointers to the pairs in
 * one shared array, a slice for each history. The index holds addresses, not copies, so the pairs
 * must stay where they are while it is in use.
 */
#include "folder/source_history.h"

#include "base/text_hash.h"

namespace qvdict::folder {

uint64_t SourceIndex::HashOf(std::string_view source) { return base::TextHash(source); }

std::string_view SourceHistory::source() const { return definitions_[0]->source; }

void SourceIndex::Build(const std::vector<ComparisonFile>& files, const std::vector<std::vector<KeptPair>>& kept) {
    std::size_t total = 0;
    for (const std::vector<KeptPair>& pairs : kept) total += pairs.size();
    // A power of two lets the mask replace a modulo, and twice the pair count leaves empty slots
    // to end a probe. For 9 pairs, 16 < 18 gives 32.
    std::size_t capacity = 16;
    while (capacity < 2 * total) capacity *= 2;
    const std::size_t mask = capacity - 1;
    slots_.assign(capacity, Slot{0, 0});
    histories_.clear();
    histories_.reserve(total);
    // The first pass: each pair's history, counted, and where its source was first read.
    std::vector<uint32_t> ids;
    ids.reserve(total);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        for (const KeptPair& pair : kept[i]) {
            const uint64_t hash = HashOf(pair.source);
            std::size_t slot = hash & mask;
            // An entry is the history's position plus one, so 0 marks a free slot. Different
            // sources may share a tag, so the text decides.
            while (slots_[slot].entry != 0 &&
                   (slots_[slot].tag != TagOf(hash) || histories_[slots_[slot].entry - 1].first_->source != pair.source)) {
                slot = (slot + 1) & mask;
            }
            if (slots_[slot].entry == 0) {
                histories_.emplace_back();
                histories_.back().first_ = &pair;
                slots_[slot] = {TagOf(hash), uint32_t(histories_.size())};
            }
            const uint32_t id = slots_[slot].entry - 1;
            ids.push_back(id);
            ++(files[i].isOverride ? histories_[id].overrides_ : histories_[id].ordinary_);
        }
    }
    // Each history's definitions side by side, ordinary ones first, in
    // reading order: the ordinary files' pairs placed, then the overrides'.
    // The counts count again as they are placed.
    definitions_.clear();
    definitions_.reserve(total);
    definitions_.resize(total);
    uint32_t start = 0;
    for (SourceHistory& history : histories_) {
        history.definitions_ = definitions_.data() + start;
        start += history.ordinary_ + history.overrides_;
        history.ordinary_ = history.overrides_ = 0;
    }
    const auto place = [this](const SourceHistory& history, uint32_t offset, const KeptPair& pair) {
        definitions_[std::size_t(history.definitions_ - definitions_.data()) + offset] = &pair;
    };
    for (const bool overrides : {false, true}) {
        std::size_t at = 0;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            // ids runs through all pairs in reading order, so a skipped file must still advance
            // the position, or later pairs would land in other sources' histories.
            if (files[i].isOverride != overrides) {
                at += kept[i].size();
                continue;
            }
            for (const KeptPair& pair : kept[i]) {
                SourceHistory& history = histories_[ids[at++]];
                // With 2 ordinary pairs and 1 override, the first round fills places 0 and 1, and
                // the second puts the override at 2 + 0. Ordinary files must be finished first.
                if (overrides) {
                    place(history, history.ordinary_ + history.overrides_++, pair);
                } else {
                    place(history, history.ordinary_++, pair);
                }
            }
        }
    }
}

const SourceHistory* SourceIndex::Find(std::string_view source) const {
    return FindHashed(HashOf(source), [source](std::string_view candidate) { return candidate == source; });
}

}  // namespace qvdict::folder
