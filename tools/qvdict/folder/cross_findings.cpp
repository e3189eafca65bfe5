/*
 * Compares the histories of sources gathered from the whole folder and reports conflicts that no
 * single file shows. Building the checker first indexes signed entries by the text before their
 * signature, for texts that a plain override also gives. The run then sends each source down one
 * of two paths, by whether it has overrides, and holds the findings back until they are sorted.
 * The index and the held findings point into corpus->sources, which must not change meanwhile.
 */
#include "cross_findings.h"

#include <algorithm>
#include <unordered_map>

#include "context_signature.h"

namespace qvdict::folder {

namespace {

bool IsSigned(std::string_view source) { return HasContextSignature(source.data(), int32_t(source.size())); }

class CrossChecker {
public:
    explicit CrossChecker(Corpus* corpus) : corpus_(corpus) {
        // The signed entries whose text a plain override also gives.
        for (const SourceHistory& history : corpus->sources) {
            // Every plain text of interest gets its slot, empty at first, before the second pass
            // looks for signed entries to put there.
            if (!history.overrides().empty() && !IsSigned(history.source())) signedByText_[history.source()];
        }
        if (signedByText_.empty()) return;
        for (const SourceHistory& history : corpus->sources) {
            const std::string_view source = history.source();
            if (!IsSigned(source)) continue;
            const auto it = signedByText_.find(source.substr(0, source.size() - kContextSignatureLength));
            if (it != signedByText_.end()) it->second.push_back(&history);
        }
        for (auto& entry : signedByText_) {
            // Sorted by source, so the report does not depend on the order in which the corpus
            // lists them.
            std::sort(entry.second.begin(), entry.second.end(),
                      [](const SourceHistory* a, const SourceHistory* b) { return a->source() < b->source(); });
        }
    }

    void Run() {
        for (const SourceHistory& history : corpus_->sources) {
            source_ = history.source();
            if (history.overrides().empty()) {
                Disagreeing(history);
            } else {
                Overriding(history);
            }
        }
        // In the order of their sources' bytes, as the report has always listed findings on one line.
        std::stable_sort(found_.begin(), found_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& entry : found_) corpus_->findings.push_back(std::move(entry.second));
    }

private:
    void Add(const KeptPair& at, rules::Rule rule, const std::string& message) {
        // Honours the silencing comments above the pair the finding is placed on, not those above
        // the other pair it mentions.
        if ((at.silenced & RuleBit(rule)) != 0) return;
        const base::Place place = PlaceOf(*corpus_, at);
        found_.emplace_back(source_, MakeFinding(at.file, place.file, place.line, at.script(), rule, message));
    }

    std::string WhereIs(const KeptPair& pair) const { return base::Where(PlaceOf(*corpus_, pair)); }

    // Ordinary files that give one source different translations.
    void Disagreeing(const SourceHistory& history) {
        // A source without overrides must have an ordinary definition, or front() would have
        // nothing to give. Each later one is compared with this first, not with its neighbour:
        // translations A, B, B give two findings.
        const KeptPair& first = history.ordinary().front();
        for (const KeptPair& other : history.ordinary()) {
            if (other.translation() == first.translation()) continue;
            Add(other, rules::Rule::kInconsistent,
                "same source as " + WhereIs(first) + " with a different translation; the game may show either");
        }
    }

    void Overriding(const SourceHistory& history) {
        const KeptPair& last = history.last();
        for (const KeptPair& other : history.overrides()) {
            if (other.translation() == last.translation()) continue;
            Add(other, rules::Rule::kOverridesDisagree,
                "another override gives this source a different translation: " + WhereIs(last) +
                    " wins, as override files are read in name order and the last one read wins");
        }
        // Signed overrides skip this search, as the index is keyed by plain text. For a plain
        // override of "Hello", it finds ordinary entries whose source is "Hello" and a signature.
        bool shadowed = false;
        const auto it = IsSigned(source_) ? signedByText_.end() : signedByText_.find(source_);
        if (it != signedByText_.end()) {
            for (const SourceHistory* signedHistory : it->second) {
                // A signed entry that is itself replaced, or that no ordinary file defines, is not
                // counted as shadowing.
                if (signedHistory->replaced() || signedHistory->ordinary().empty()) continue;
                shadowed = true;
                Add(last, rules::Rule::kOverrideShadowed,
                    "a plain override does not replace the signed entry for the same text at " +
                        WhereIs(signedHistory->ordinary().front()) +
                        ": where its signature matches, the game shows that translation");
            }
        }
        // A shadowed override has its own finding already, so it is not also called unused.
        if (history.ordinary().empty() && !shadowed) {
            Add(history.overrides().front(), rules::Rule::kOverrideUnused,
                "override replaces nothing: no ordinary file has this source");
        }
    }

    Corpus* corpus_;
    std::unordered_map<std::string_view, std::vector<const SourceHistory*>> signedByText_;
    std::string_view source_;  // whose history is being checked
    std::vector<std::pair<std::string_view, rules::Finding>> found_;
};

}  // namespace

void CheckAcrossFiles(Corpus* corpus) { CrossChecker(corpus).Run(); }

}  // namespace qvdict::folder
