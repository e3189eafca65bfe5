// Suggestions for an untranslated line: the translated sources most like it.
// First the same text under another signature (a script update moves signed
// lines), then by character trigrams through an inverted index: each line's
// work is bounded by how many index entries it visits, not by the number of
// pairs.
#ifndef QORVAN_TOOLS_QVDICT_SUGGEST_H
#define QORVAN_TOOLS_QVDICT_SUGGEST_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

constexpr int kMostSuggestions = 3;
constexpr double kLeastSimilarity = 0.3;  // Dice coefficient of the trigram sets

struct TranslatedSource {
    std::string source;  // as in the file, signature included
    std::string translation;
};

// The pairs the game shows translated, as it reads the comparison files:
// every file adds, override files replace; empty translations left out.
std::vector<TranslatedSource> ReadTranslatedSources(const std::filesystem::path& gameDir);

struct Suggestion {
    const TranslatedSource* pair;
    double similarity;  // 1 for the same text
    bool sameText;
};

class SuggestionIndex {
public:
    explicit SuggestionIndex(std::vector<TranslatedSource> pairs);
    // Up to kMostSuggestions, most like first, for a key or a plain text.
    std::vector<Suggestion> Suggest(const std::string& key);

private:
    std::vector<uint32_t> Trigrams(const std::string& text, bool add, std::size_t* count);

    std::vector<TranslatedSource> pairs_;
    std::unordered_map<std::string, std::vector<uint32_t>> byText_;  // text part -> pairs
    std::unordered_map<uint64_t, uint32_t> gramIds_;
    std::vector<uint32_t> gramsOf_;       // each pair's distinct trigram ids, sorted, one after another
    std::vector<uint32_t> gramsStart_;    // pair i's are gramsOf_[gramsStart_[i], gramsStart_[i + 1])
    std::vector<uint32_t> postings_;      // per trigram id, the pairs holding it
    std::vector<uint32_t> postingsStart_;
    std::vector<uint16_t> shared_;        // per pair, trigrams shared with the line asked about
    std::vector<uint32_t> touched_;
};

#endif
