// Suggestions for an untranslated line: the translated sources most like it.
// First the same text under another signature (a script update moves signed
// lines), then by character trigrams through an inverted index: each line's
// work is bounded by how many index entries it visits, not by the number of
// pairs.
#ifndef QORVAN_TOOLS_QVDICT_SUGGEST_H
#define QORVAN_TOOLS_QVDICT_SUGGEST_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "folder_scan.h"
#include "view_set.h"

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
std::vector<TranslatedSource> TranslatedSourcesOf(const Corpus& corpus);

struct Suggestion {
    const TranslatedSource* pair;
    double similarity;  // 1 for the same text
    bool sameText;
};

class SuggestionIndex {
public:
    explicit SuggestionIndex(std::vector<TranslatedSource> pairs);
    // Up to kMostSuggestions, most like first, for a key or a plain text.
    std::vector<Suggestion> Suggest(std::string_view key);

private:
    // Into ids_: the ids of the text's distinct trigrams, sorted; returns how
    // many distinct trigrams it has, in the index or not.
    std::size_t Trigrams(std::string_view text, bool add);
    uint32_t* GramSlot(uint64_t gram);

    std::vector<TranslatedSource> pairs_;
    ViewSet texts_;                       // the distinct text parts
    std::vector<uint32_t> firstOfText_;   // per text part, its first pair
    std::vector<uint32_t> sameTextNext_;  // the next pair of the same text, or UINT32_MAX
    std::vector<uint64_t> gramKeys_;                          // open addressing: trigram + 1, 0 for a free slot
    std::vector<uint32_t> gramSlotIds_;
    uint32_t gramCount_ = 0;
    std::vector<char32_t> chars_;
    std::vector<uint64_t> grams_;
    std::vector<uint32_t> ids_;
    std::vector<uint32_t> gramsOf_;       // each pair's distinct trigram ids, sorted, one after another
    std::vector<uint32_t> gramsStart_;    // pair i's are gramsOf_[gramsStart_[i], gramsStart_[i + 1])
    std::vector<uint32_t> postings_;      // per trigram id, the pairs holding it
    std::vector<uint32_t> postingsStart_;
    std::vector<uint16_t> shared_;        // per pair, trigrams shared with the line asked about
    std::vector<uint32_t> touched_;
    std::vector<uint64_t> asked_;         // per trigram id, a bit: held by the line asked about
};

#endif
