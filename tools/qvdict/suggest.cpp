/*
 * Finds translated lines resembling a given one. The constructor numbers the distinct trigrams of
 * all pairs and builds two tables from them: each pair's trigram ids, and for each id the pairs
 * holding it. Suggest first walks the chain of pairs with the same text, then visits the shortest
 * posting lists to pick candidates, and measures those exactly against their full trigram sets.
 * The scratch members it uses are shared between calls and must be back at zero or empty when a
 * call ends, so one index serves one call at a time.
 */
#include "suggest.h"

#include <algorithm>

#include "comparison_text.h"
#include "text_report.h"

namespace {

// Index entries one line may visit: its rarest trigrams first, so that the
// candidates come from what sets it apart.
constexpr std::size_t kVisitBudget = 1024;
// Candidates whose similarity is measured exactly.
constexpr std::size_t kMostCandidates = 32;

}  // namespace

std::vector<TranslatedSource> TranslatedSourcesOf(const Corpus& corpus) {
    std::vector<TranslatedSource> pairs;
    pairs.reserve(corpus.sources.size());
    for (const SourceHistory& history : corpus.sources) {
        // Emptiness is tested after the choice: a replacement with an empty translation hides an
        // earlier filled one, and the source then yields no pair.
        const KeptPair& shown = history.replaced() ? history.last() : history.ordinary().front();
        if (!shown.translation.empty()) pairs.push_back({history.source(), shown.translation});
    }
    return pairs;
}

// Linear probing from a hashed start, returning the slot that holds the trigram or the free one
// where it belongs. The table must not be empty, its size must be a power of two for the mask to
// work, and a free slot must remain or the loop would not end; growing at half full ensures that.
uint32_t* SuggestionIndex::GramSlot(uint64_t gram) {
    const std::size_t mask = gramKeys_.size() - 1;
    for (std::size_t i = std::size_t((gram + 1) * 0x9E3779B97F4A7C15ull >> 20) & mask;; i = (i + 1) & mask) {
        if (gramKeys_[i] == gram + 1 || gramKeys_[i] == 0) return &gramSlotIds_[i];
    }
}

// The line's start and end count as characters, so that short lines have
// trigrams too.
std::size_t SuggestionIndex::Trigrams(std::string_view text, bool add) {
    // The two end marks lie just above the last Unicode code point, so no decoded character equals
    // them. "a" becomes three characters and one trigram; an empty text has only the marks and no
    // trigram. A byte that does not decode counts as character 0.
    chars_.assign(1, 0x110000);
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = 0;
        DecodeUtf8(text, &at, &c);
        chars_.push_back(c);
    }
    chars_.push_back(0x110001);
    grams_.clear();
    for (std::size_t i = 0; i + 2 < chars_.size(); ++i) {
        // Each character, marks included, fits in 21 bits, so three fill 63 bits without overlap
        // and the key's + 1 cannot wrap to 0.
        grams_.push_back(uint64_t(chars_[i]) << 42 | uint64_t(chars_[i + 1]) << 21 | uint64_t(chars_[i + 2]));
    }
    std::sort(grams_.begin(), grams_.end());
    grams_.erase(std::unique(grams_.begin(), grams_.end()), grams_.end());
    ids_.clear();
    for (uint64_t gram : grams_) {
        // With 1024 slots and 512 trigrams held, the next one asks for 1026 and doubles the table.
        // Ids move along with their keys, so those already written to gramsOf_ stay valid.
        if (add && (gramCount_ + 1) * 2 > gramKeys_.size()) {
            // Half full at most: grow, and place every trigram again.
            std::vector<uint64_t> keys(std::max<std::size_t>(1024, gramKeys_.size() * 2), 0);
            std::vector<uint32_t> slotIds(keys.size(), 0);
            keys.swap(gramKeys_);
            slotIds.swap(gramSlotIds_);
            for (std::size_t i = 0; i < keys.size(); ++i) {
                if (keys[i] == 0) continue;
                uint32_t* slot = GramSlot(keys[i] - 1);
                gramKeys_[std::size_t(slot - gramSlotIds_.data())] = keys[i];
                *slot = slotIds[i];
            }
        }
        // Asking an index built from no trigrams comes here: without a table GramSlot has nothing
        // to probe.
        if (gramKeys_.empty()) continue;
        uint32_t* slot = GramSlot(gram);
        const std::size_t at = std::size_t(slot - gramSlotIds_.data());
        if (gramKeys_[at] != 0) {
            ids_.push_back(*slot);
        } else if (add) {
            gramKeys_[at] = gram + 1;
            *slot = gramCount_++;
            ids_.push_back(*slot);
        }
    }
    std::sort(ids_.begin(), ids_.end());
    // Trigrams unknown to the index are counted too, so they lower the similarity in Suggest.
    return grams_.size();
}

SuggestionIndex::SuggestionIndex(std::vector<TranslatedSource> pairs) : pairs_(std::move(pairs)) {
    gramsStart_.reserve(pairs_.size() + 1);
    gramsStart_.push_back(0);
    sameTextNext_.assign(pairs_.size(), UINT32_MAX);
    firstOfText_.reserve(pairs_.size());
    texts_.Reserve(pairs_.size());
    std::size_t chars = 0;  // a text of n characters has at most n trigrams
    // Going backwards and putting each pair at the front leaves the chains in pair order: for
    // pairs 2 and 5 with one text, 5 is placed first, then 2 links to it.
    for (uint32_t i = uint32_t(pairs_.size()); i-- > 0;) {
        const std::string_view text = TextOfKey(pairs_[i].source);
        const std::size_t place = texts_.Place(text);
        if (place == firstOfText_.size()) {
            firstOfText_.push_back(i);
        } else {
            sameTextNext_[i] = firstOfText_[place];
            firstOfText_[place] = i;
        }
        for (char byte : text) chars += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }
    gramsOf_.reserve(chars);
    for (uint32_t i = 0; i < pairs_.size(); ++i) {
        Trigrams(TextOfKey(pairs_[i].source), true);
        gramsOf_.insert(gramsOf_.end(), ids_.begin(), ids_.end());
        gramsStart_.push_back(uint32_t(gramsOf_.size()));
    }
    // The postings by counting: each trigram's pairs in pair order.
    postingsStart_.assign(std::size_t(gramCount_) + 1, 0);
    // Counts are stored one place to the right, so the running sum turns them into starts: lists
    // of 2, 0 and 3 pairs give 0, 2, 2, 5.
    for (uint32_t id : gramsOf_) ++postingsStart_[id + 1];
    for (std::size_t g = 0; g < gramCount_; ++g) postingsStart_[g + 1] += postingsStart_[g];
    postings_.resize(gramsOf_.size());
    std::vector<uint32_t> fill(postingsStart_.begin(), postingsStart_.end() - 1);
    for (uint32_t i = 0; i < pairs_.size(); ++i) {
        for (uint32_t at = gramsStart_[i]; at < gramsStart_[i + 1]; ++at) postings_[fill[gramsOf_[at]]++] = i;
    }
    shared_.assign(pairs_.size(), 0);
    asked_.assign(std::size_t(gramCount_) / 64 + 1, 0);
}

std::vector<Suggestion> SuggestionIndex::Suggest(std::string_view key) {
    const std::string_view text = TextOfKey(key);
    std::vector<Suggestion> found;
    const std::size_t same = texts_.Find(text);
    if (same != ViewSet::kNone) {
        for (uint32_t i = firstOfText_[same]; i != UINT32_MAX && found.size() < std::size_t(kMostSuggestions);
             i = sameTextNext_[i]) {
            // The line asked about may itself be among the pairs and is not suggested to itself.
            if (pairs_[i].source != key) found.push_back({&pairs_[i], 1.0, true});
        }
    }
    if (found.size() == std::size_t(kMostSuggestions)) return found;

    const std::size_t size = Trigrams(text, false);
    std::vector<uint32_t>& grams = ids_;
    std::sort(grams.begin(), grams.end(), [this](uint32_t a, uint32_t b) {
        return postingsStart_[a + 1] - postingsStart_[a] < postingsStart_[b + 1] - postingsStart_[b];
    });
    std::size_t visited = 0;
    for (uint32_t gram : grams) {
        const uint32_t begin = postingsStart_[gram], end = postingsStart_[gram + 1];
        // Lists after the first are visited whole or not at all: with lengths 200, 300 and 600 the
        // third would make 1100, so the walk stops at 500. The first is cut at the budget instead,
        // so that common trigrams still give candidates. The budget also keeps shared_ within 16
        // bits.
        if (visited > 0 && visited + (end - begin) > kVisitBudget) break;
        for (uint32_t at = begin; at < end && visited < kVisitBudget; ++at, ++visited) {
            const uint32_t pair = postings_[at];
            if (shared_[pair]++ == 0) touched_.push_back(pair);
        }
    }
    const std::size_t keep = std::min(touched_.size(), kMostCandidates);
    const auto moreShared = [this](uint32_t a, uint32_t b) {
        return shared_[a] > shared_[b] || (shared_[a] == shared_[b] && a < b);
    };
    // Only the best are separated from the rest, not sorted; equal counts go to the lower pair
    // index.
    std::nth_element(touched_.begin(), touched_.begin() + std::ptrdiff_t(keep), touched_.end(), moreShared);
    // Must come after the selection, which compares these counts, and before the resize, which
    // forgets pairs whose counts would otherwise leak into the next call.
    for (uint32_t pair : touched_) shared_[pair] = 0;
    touched_.resize(keep);

    // Exact similarity of the candidates: twice the trigrams shared over both
    // counts. Their trigrams lie far apart: all are fetched before any is counted.
    for (uint32_t pair : touched_) __builtin_prefetch(&gramsStart_[pair]);
    for (uint32_t pair : touched_) __builtin_prefetch(&gramsOf_[gramsStart_[pair]]);
    for (uint32_t gram : grams) asked_[gram / 64] |= uint64_t(1) << (gram % 64);
    std::vector<Suggestion> alike;
    for (uint32_t pair : touched_) {
        // Pairs with the same text were dealt with by the chain above.
        if (same != ViewSet::kNone && TextOfKey(pairs_[pair].source) == text) continue;
        const uint32_t* theirs = &gramsOf_[gramsStart_[pair]];
        const std::size_t count = gramsStart_[pair + 1] - gramsStart_[pair];
        std::size_t shared = 0;
        for (std::size_t b = 0; b < count; ++b) shared += asked_[theirs[b] / 64] >> (theirs[b] % 64) & 1;
        // Counted afresh because the walk may have skipped lists. With 5 and 4 trigrams and 3
        // shared this is 6 / 9, about 0.67. The divisor is not zero: a candidate has at least the
        // trigram that led to it.
        const double similarity = 2.0 * double(shared) / double(size + count);
        if (similarity >= kLeastSimilarity) alike.push_back({&pairs_[pair], similarity, false});
    }
    // Clearing whole words is enough, since the only bits set belong to these same trigrams.
    for (uint32_t gram : grams) asked_[gram / 64] = 0;
    touched_.clear();
    std::stable_sort(alike.begin(), alike.end(),
                     [](const Suggestion& a, const Suggestion& b) { return a.similarity > b.similarity; });
    for (const Suggestion& s : alike) {
        if (found.size() == std::size_t(kMostSuggestions)) break;
        found.push_back(s);
    }
    return found;
}
