#include "suggest.h"

#include <algorithm>
#include <cstdio>

#include "comparison_text.h"
#include "dictionary_files.h"
#include "text_report.h"

namespace {

// Index entries one line may visit: its rarest trigrams first, so that the
// candidates come from what sets it apart.
constexpr std::size_t kVisitBudget = 1024;
// Candidates whose similarity is measured exactly.
constexpr std::size_t kMostCandidates = 32;

std::string TextPart(const std::string& key) {
    return HasContextSignature(key.data(), int32_t(key.size()))
               ? key.substr(0, key.size() - std::size_t(kContextSignatureLength))
               : key;
}

void ReadPass(const std::string& gameDir, bool overrides, std::unordered_map<std::string, std::size_t>* at,
              std::vector<TranslatedSource>* pairs) {
    for (const std::string& path : ListPassFiles(gameDir, overrides, ReadFolder)) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) continue;
        ComparisonReader reader;
        char line[kComparisonLineBytes];
        ComparisonPair pair;
        while (std::fgets(line, sizeof line, file) != nullptr) {
            if (reader.Feed(line, &pair) != LineOutcome::kStored) continue;
            std::string source(pair.source, std::size_t(pair.sourceLen));
            std::string translation(pair.translation, std::size_t(pair.translationLen));
            const auto found = at->find(source);
            if (found == at->end()) {
                at->emplace(source, pairs->size());
                pairs->push_back({std::move(source), std::move(translation)});
            } else if (overrides) {
                (*pairs)[found->second].translation = std::move(translation);
            }
        }
        std::fclose(file);
    }
}

}  // namespace

std::vector<TranslatedSource> ReadTranslatedSources(const std::filesystem::path& gameDir) {
    const std::string dir = (gameDir / "").string();
    std::unordered_map<std::string, std::size_t> at;
    std::vector<TranslatedSource> pairs;
    ReadPass(dir, false, &at, &pairs);
    ReadPass(dir, true, &at, &pairs);
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [](const TranslatedSource& p) { return p.translation.empty(); }),
                pairs.end());
    return pairs;
}

// The ids of the text's distinct trigrams, sorted, the line's start and end
// counted as characters so that short lines have some. Trigrams not in the
// index get new ids (add) or are left out; *count says how many there are in
// all.
std::vector<uint32_t> SuggestionIndex::Trigrams(const std::string& text, bool add, std::size_t* count) {
    std::vector<char32_t> chars = {0x110000};
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = 0;
        DecodeUtf8(text, &at, &c);
        chars.push_back(c);
    }
    chars.push_back(0x110001);
    std::vector<uint64_t> grams;
    for (std::size_t i = 0; i + 2 < chars.size(); ++i) {
        grams.push_back(uint64_t(chars[i]) << 42 | uint64_t(chars[i + 1]) << 21 | uint64_t(chars[i + 2]));
    }
    std::sort(grams.begin(), grams.end());
    grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
    *count = grams.size();
    std::vector<uint32_t> ids;
    for (uint64_t gram : grams) {
        const auto found = gramIds_.find(gram);
        if (found != gramIds_.end()) {
            ids.push_back(found->second);
        } else if (add) {
            ids.push_back(uint32_t(gramIds_.size()));
            gramIds_.emplace(gram, ids.back());
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

SuggestionIndex::SuggestionIndex(std::vector<TranslatedSource> pairs) : pairs_(std::move(pairs)) {
    gramsStart_.reserve(pairs_.size() + 1);
    gramsStart_.push_back(0);
    for (uint32_t i = 0; i < pairs_.size(); ++i) {
        const std::string text = TextPart(pairs_[i].source);
        byText_[text].push_back(i);
        std::size_t count = 0;
        const std::vector<uint32_t> ids = Trigrams(text, true, &count);
        gramsOf_.insert(gramsOf_.end(), ids.begin(), ids.end());
        gramsStart_.push_back(uint32_t(gramsOf_.size()));
    }
    // The postings by counting: each trigram's pairs in pair order.
    postingsStart_.assign(gramIds_.size() + 1, 0);
    for (uint32_t id : gramsOf_) ++postingsStart_[id + 1];
    for (std::size_t g = 0; g < gramIds_.size(); ++g) postingsStart_[g + 1] += postingsStart_[g];
    postings_.resize(gramsOf_.size());
    std::vector<uint32_t> fill(postingsStart_.begin(), postingsStart_.end() - 1);
    for (uint32_t i = 0; i < pairs_.size(); ++i) {
        for (uint32_t at = gramsStart_[i]; at < gramsStart_[i + 1]; ++at) postings_[fill[gramsOf_[at]]++] = i;
    }
    shared_.assign(pairs_.size(), 0);
}

std::vector<Suggestion> SuggestionIndex::Suggest(const std::string& key) {
    const std::string text = TextPart(key);
    std::vector<Suggestion> found;
    const auto same = byText_.find(text);
    if (same != byText_.end()) {
        for (uint32_t i : same->second) {
            if (found.size() == std::size_t(kMostSuggestions)) break;
            if (pairs_[i].source != key) found.push_back({&pairs_[i], 1.0, true});
        }
    }
    if (found.size() == std::size_t(kMostSuggestions)) return found;

    std::size_t size = 0;
    std::vector<uint32_t> grams = Trigrams(text, false, &size);
    std::sort(grams.begin(), grams.end(), [this](uint32_t a, uint32_t b) {
        return postingsStart_[a + 1] - postingsStart_[a] < postingsStart_[b + 1] - postingsStart_[b];
    });
    std::size_t visited = 0;
    for (uint32_t gram : grams) {
        const uint32_t begin = postingsStart_[gram], end = postingsStart_[gram + 1];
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
    std::nth_element(touched_.begin(), touched_.begin() + std::ptrdiff_t(keep), touched_.end(), moreShared);
    for (uint32_t pair : touched_) shared_[pair] = 0;
    touched_.resize(keep);

    // Exact similarity of the candidates: twice the trigrams shared over both counts.
    std::sort(grams.begin(), grams.end());
    std::vector<Suggestion> alike;
    for (uint32_t pair : touched_) {
        if (same != byText_.end() && TextPart(pairs_[pair].source) == text) continue;
        const uint32_t* theirs = &gramsOf_[gramsStart_[pair]];
        const std::size_t count = gramsStart_[pair + 1] - gramsStart_[pair];
        std::size_t shared = 0;
        for (std::size_t a = 0, b = 0; a < grams.size() && b < count;) {
            if (grams[a] == theirs[b]) {
                ++shared, ++a, ++b;
            } else if (grams[a] < theirs[b]) {
                ++a;
            } else {
                ++b;
            }
        }
        const double similarity = 2.0 * double(shared) / double(size + count);
        if (similarity >= kLeastSimilarity) alike.push_back({&pairs_[pair], similarity, false});
    }
    touched_.clear();
    std::stable_sort(alike.begin(), alike.end(),
                     [](const Suggestion& a, const Suggestion& b) { return a.similarity > b.similarity; });
    for (const Suggestion& s : alike) {
        if (found.size() == std::size_t(kMostSuggestions)) break;
        found.push_back(s);
    }
    return found;
}
