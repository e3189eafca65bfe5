#include "suggest.h"

#include <algorithm>
#include <cstdio>

#include "comparison_text.h"
#include "dictionary_files.h"
#include "text_report.h"
#include "utf8_path.h"

namespace {

// Index entries one line may visit: its rarest trigrams first, so that the
// candidates come from what sets it apart.
constexpr std::size_t kVisitBudget = 1024;
// Candidates whose similarity is measured exactly.
constexpr std::size_t kMostCandidates = 32;

std::string_view TextPart(const std::string& key) {
    std::string_view text = key;
    if (HasContextSignature(key.data(), int32_t(key.size()))) text.remove_suffix(std::size_t(kContextSignatureLength));
    return text;
}

void ReadPass(const std::string& gameDir, bool overrides, std::unordered_map<std::string, std::size_t>* at,
              std::vector<TranslatedSource>* pairs) {
    for (const std::string& path : ListPassFiles(gameDir, overrides, ReadFolderUtf8)) {
        std::FILE* file = OpenUtf8(path.c_str());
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
    const std::string dir = Utf8Of(gameDir / "");
    std::unordered_map<std::string, std::size_t> at;
    std::vector<TranslatedSource> pairs;
    ReadPass(dir, false, &at, &pairs);
    ReadPass(dir, true, &at, &pairs);
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [](const TranslatedSource& p) { return p.translation.empty(); }),
                pairs.end());
    return pairs;
}

uint32_t* SuggestionIndex::GramSlot(uint64_t gram) {
    const std::size_t mask = gramKeys_.size() - 1;
    for (std::size_t i = std::size_t((gram + 1) * 0x9E3779B97F4A7C15ull >> 20) & mask;; i = (i + 1) & mask) {
        if (gramKeys_[i] == gram + 1 || gramKeys_[i] == 0) return &gramSlotIds_[i];
    }
}

// The line's start and end count as characters, so that short lines have
// trigrams too.
std::size_t SuggestionIndex::Trigrams(std::string_view text, bool add) {
    chars_.assign(1, 0x110000);
    const std::string bytes(text);
    for (std::size_t at = 0; at < bytes.size();) {
        char32_t c = 0;
        DecodeUtf8(bytes, &at, &c);
        chars_.push_back(c);
    }
    chars_.push_back(0x110001);
    grams_.clear();
    for (std::size_t i = 0; i + 2 < chars_.size(); ++i) {
        grams_.push_back(uint64_t(chars_[i]) << 42 | uint64_t(chars_[i + 1]) << 21 | uint64_t(chars_[i + 2]));
    }
    std::sort(grams_.begin(), grams_.end());
    grams_.erase(std::unique(grams_.begin(), grams_.end()), grams_.end());
    ids_.clear();
    for (uint64_t gram : grams_) {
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
    return grams_.size();
}

SuggestionIndex::SuggestionIndex(std::vector<TranslatedSource> pairs) : pairs_(std::move(pairs)) {
    gramsStart_.reserve(pairs_.size() + 1);
    gramsStart_.push_back(0);
    sameTextNext_.assign(pairs_.size(), UINT32_MAX);
    byText_.reserve(pairs_.size());
    for (uint32_t i = uint32_t(pairs_.size()); i-- > 0;) {
        const auto [first, added] = byText_.emplace(TextPart(pairs_[i].source), i);
        if (!added) {
            sameTextNext_[i] = first->second;
            first->second = i;
        }
    }
    for (uint32_t i = 0; i < pairs_.size(); ++i) {
        Trigrams(TextPart(pairs_[i].source), true);
        gramsOf_.insert(gramsOf_.end(), ids_.begin(), ids_.end());
        gramsStart_.push_back(uint32_t(gramsOf_.size()));
    }
    // The postings by counting: each trigram's pairs in pair order.
    postingsStart_.assign(std::size_t(gramCount_) + 1, 0);
    for (uint32_t id : gramsOf_) ++postingsStart_[id + 1];
    for (std::size_t g = 0; g < gramCount_; ++g) postingsStart_[g + 1] += postingsStart_[g];
    postings_.resize(gramsOf_.size());
    std::vector<uint32_t> fill(postingsStart_.begin(), postingsStart_.end() - 1);
    for (uint32_t i = 0; i < pairs_.size(); ++i) {
        for (uint32_t at = gramsStart_[i]; at < gramsStart_[i + 1]; ++at) postings_[fill[gramsOf_[at]]++] = i;
    }
    shared_.assign(pairs_.size(), 0);
}

std::vector<Suggestion> SuggestionIndex::Suggest(const std::string& key) {
    const std::string_view text = TextPart(key);
    std::vector<Suggestion> found;
    const auto same = byText_.find(text);
    if (same != byText_.end()) {
        for (uint32_t i = same->second; i != UINT32_MAX && found.size() < std::size_t(kMostSuggestions);
             i = sameTextNext_[i]) {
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
