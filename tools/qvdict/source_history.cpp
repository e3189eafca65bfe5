/*
 * Maps each source text to its history, the pairs that define it, through a hash table with linear
 * probing. Build counts each source's ordinary and override pairs, lays the definitions out in one
 * array and then notes the last override; Find and Prefetch use what the last Build left. The
 * index holds pointers to the kept pairs, so these must stay in place as long as it is used.
 */
#include "source_history.h"

#include "prefault.h"
#include "text_hash.h"

namespace {

uint64_t HashOf(std::string_view source) { return TextHash(source); }

// The slot comes from the low bits of the hash and the tag from the high ones, so tags can differ
// where slots are the same.
uint32_t TagOf(uint64_t hash) { return uint32_t(hash >> 32); }

}  // namespace

// Build gives each history at least one definition; the first is an ordinary one if there is any.
std::string_view SourceHistory::source() const { return definitions_[0]->source; }

void SourceIndex::Build(const std::vector<ComparisonFile>& files, const std::vector<std::vector<KeptPair>>& kept) {
    std::size_t total = 0;
    for (const std::vector<KeptPair>& pairs : kept) total += pairs.size();
    // Capacity is a power of two, as the mask needs, and at least twice the number of pairs: 9
    // pairs get 32 slots. An empty slot is thus left to end each probe.
    std::size_t capacity = 16;
    while (capacity < 2 * total) capacity *= 2;
    const std::size_t mask = capacity - 1;
    // The tables below are written whole, the slots by their clearing.
    slots_.clear();
    slots_.reserve(capacity);
    PrefaultSpareRoom(&slots_);
    slots_.assign(capacity, Slot{0, 0});
    histories_.clear();
    histories_.reserve(total);
    PrefaultSpareRoom(&histories_);
    // The first pass: each pair's history, counted, and where its source was
    // first read. The slots are far apart: each is fetched some pairs ahead.
    constexpr std::size_t kAhead = 16;
    std::vector<uint64_t> hashes;
    hashes.reserve(total);
    PrefaultSpareRoom(&hashes);
    for (const std::vector<KeptPair>& pairs : kept) {
        for (const KeptPair& pair : pairs) hashes.push_back(HashOf(pair.source));
    }
    std::vector<uint32_t> ids;
    ids.reserve(total);
    PrefaultSpareRoom(&ids);
    std::vector<const KeptPair*> firsts;
    firsts.reserve(total);
    PrefaultSpareRoom(&firsts);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        for (const KeptPair& pair : kept[i]) {
            if (ids.size() + kAhead < total) __builtin_prefetch(&slots_[hashes[ids.size() + kAhead] & mask]);
            const uint64_t hash = hashes[ids.size()];
            std::size_t slot = hash & mask;
            // The tag is compared before the text. firsts supplies the text because definitions_
            // is not filled yet, so source() cannot be used here.
            while (slots_[slot].entry != 0 &&
                   (slots_[slot].tag != TagOf(hash) || firsts[slots_[slot].entry - 1]->source != pair.source)) {
                slot = (slot + 1) & mask;
            }
            if (slots_[slot].entry == 0) {
                histories_.emplace_back();
                firsts.push_back(&pair);
                // entry is the history's index plus one, leaving 0 for an empty slot.
                slots_[slot] = {TagOf(hash), uint32_t(histories_.size())};
            }
            const uint32_t id = slots_[slot].entry - 1;
            ids.push_back(id);
            ++(files[i].isOverride ? histories_[id].overrides_ : histories_[id].ordinary_);
        }
    }
    // Each history's definitions side by side, ordinary ones first, in reading order.
    definitions_.clear();
    definitions_.reserve(total);
    PrefaultSpareRoom(&definitions_);
    definitions_.resize(total);
    std::vector<uint32_t> nextOrdinary(histories_.size()), nextOverride(histories_.size());
    uint32_t start = 0;
    for (std::size_t id = 0; id < histories_.size(); ++id) {
        SourceHistory& history = histories_[id];
        // The histories point into definitions_, so it must not be resized after this. With 2
        // ordinary pairs and 1 override at start 5, places 5 and 6 are ordinary, 7 is the
        // override, and the next history starts at 8.
        history.definitions_ = definitions_.data() + start;
        nextOrdinary[id] = start;
        nextOverride[id] = start + history.ordinary_;
        start += history.ordinary_ + history.overrides_;
    }
    std::size_t at = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        for (const KeptPair& pair : kept[i]) {
            const uint32_t id = ids[at++];
            definitions_[files[i].isOverride ? nextOverride[id]++ : nextOrdinary[id]++] = &pair;
        }
    }
    // The second pass: the override files replace, the last one read winning.
    at = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        for (const KeptPair& pair : kept[i]) {
            const uint32_t id = ids[at++];
            if (files[i].isOverride) histories_[id].last_ = &pair;
        }
    }
}

void SourceIndex::Prefetch(std::string_view source) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[HashOf(source) & (slots_.size() - 1)]);
}

// The pointer returned leads into histories_ and holds only until the next Build; an index without
// slots, or a source not in it, gives null.
const SourceHistory* SourceIndex::Find(std::string_view source) const {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    const uint64_t hash = HashOf(source);
    for (std::size_t slot = hash & mask; slots_[slot].entry != 0; slot = (slot + 1) & mask) {
        const SourceHistory& history = histories_[slots_[slot].entry - 1];
        if (slots_[slot].tag == TagOf(hash) && history.source() == source) return &history;
    }
    return nullptr;
}
