// Suggestions for an untranslated line: the translated sources most like it.
// First the same text under another signature (a script update moves signed
// lines), then by character trigrams through an inverted index: each line's
// work is bounded by how many index entries it visits, not by the number of
// pairs.
#ifndef QORVAN_TOOLS_QVDICT_SUGGEST_H
#define QORVAN_TOOLS_QVDICT_SUGGEST_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "folder/folder_scan.h"
#include "base/view_set.h"

namespace qvdict::translators {

constexpr int kMostSuggestions = 3;
constexpr double kLeastSimilarity = 0.3;  // Dice coefficient of the trigram sets

// Views into bytes kept elsewhere (the corpus's), which must outlive the index.
struct TranslatedSource {
    std::string_view source;  // as in the file, signature included
    std::string_view translation;
};

// The pairs the game shows translated, as it reads the comparison files:
// every file adds, override files replace; empty translations left out.
// Their texts are the corpus's.
std::vector<TranslatedSource> TranslatedSourcesOf(const folder::Corpus& corpus);

struct Suggestion {
    const TranslatedSource* pair;
    double similarity;  // 1 for the same text
    bool sameText;
};

// One line's suggestions, most like first.
struct Suggestions {
    Suggestion list[kMostSuggestions];
    int count = 0;
};

class SuggestionIndex {
public:
    explicit SuggestionIndex(std::vector<TranslatedSource> pairs);
    // Up to kMostSuggestions, most like first, for a key or a plain text.
    std::vector<Suggestion> Suggest(std::string_view key) const;
    // Each key's, found on up to `threads` threads, the same as Suggest asked in
    // turn: handed to take on the calling thread, in the keys' order, a run of
    // keys at a time, while the next are sought.
    using TakeSuggestions = std::function<void(std::size_t first, const Suggestions* found, std::size_t count)>;
    void SuggestEach(const std::vector<std::string_view>& keys, unsigned threads, const TakeSuggestions& take) const;

private:
    // What one line asked about needs; one per thread.
    struct Scratch;
    // Each text part's pairs, one chain each.
    void GroupSameTexts();
    // Each pair's trigrams and each trigram's pairs.
    void IndexTrigrams();
    Scratch NewScratch() const;
    void SuggestInto(std::string_view key, Scratch* scratch, Suggestions* found) const;
    // Into scratch->grams: the text's trigrams, as they come.
    static void Trigrams(std::string_view text, Scratch* scratch);
    // Into ids those of the trigrams in the index, into fresh the others.
    void Look(const std::vector<uint64_t>& grams, std::vector<uint32_t>* ids, std::vector<uint64_t>* fresh) const;
    // Into scratch->ids: the distinct ids of scratch->grams that are in the
    // index, sorted; returns how many distinct trigrams, in the index or not.
    std::size_t IdsOf(Scratch* scratch) const;
    // The pair's distinct trigram ids onto gramsOf_, giving new trigrams theirs.
    void AddTrigrams(uint32_t pair, Scratch* scratch, std::vector<uint32_t>* lastPairOf);

    std::vector<TranslatedSource> pairs_;
    base::ViewSet texts_;                 // the distinct text parts
    std::vector<uint32_t> firstOfText_;   // per text part, its first pair
    std::vector<uint32_t> sameTextNext_;  // the next pair of the same text, or UINT32_MAX
    std::unordered_map<uint64_t, uint32_t> gramIds_;  // each trigram's id
    uint32_t gramCount_ = 0;
    std::vector<uint32_t> gramsOf_;       // each pair's distinct trigram ids, one pair after another
    std::vector<uint32_t> gramsStart_;    // pair i's are gramsOf_[gramsStart_[i], gramsStart_[i + 1])
    std::unique_ptr<uint32_t[]> postings_;  // per trigram id, the pairs holding it
    std::vector<uint32_t> postingsStart_;
};

}  // namespace qvdict::translators

#endif
