/*
 * Finds conflicts that show only when the sources of all files are seen together. The constructor
 * first indexes signed sources by their bare text; Run then takes each source and compares its
 * ordinary translations if it has no override, or checks its overrides if it has one. Findings
 * pass through Add, which drops those silenced at their place, and are appended to the corpus.
 */
#include "cross_findings.h"

#include "context_signature.h"

namespace {

class CrossChecker {
public:
    // The index holds pointers to entries of corpus->sources, and order is kept by reference:
    // neither may change or go away while the checker runs.
    CrossChecker(Corpus* corpus, const std::map<std::string, int>& order) : corpus_(corpus), order_(order) {
        for (const auto& entry : corpus->sources) {
            const std::string& source = entry.first;
            if (HasContextSignature(source.data(), int32_t(source.size()))) {
                signedByText_[source.substr(0, source.size() - kContextSignatureLength)].push_back(&entry);
            }
        }
    }

    void Run() {
        for (const auto& entry : corpus_->sources) {
            const SourceHistory& history = entry.second;
            if (history.overrides.empty()) {
                Disagreeing(history);
            } else {
                Overriding(entry.first, history);
            }
        }
    }

private:
    void Add(const Definition& at, Rule rule, const std::string& message) {
        if ((at.silenced & RuleBit(rule)) != 0) return;
        // order must hold every file that can get a finding, since at() throws for a missing one.
        corpus_->findings.push_back(
            MakeFinding(order_.at(at.place.file), at.place.file, at.place.line, at.script, rule, message));
    }

    // Ordinary files that give one source different translations.
    void Disagreeing(const SourceHistory& history) {
        // A source without overrides must have an ordinary definition, or front() is undefined.
        // Others are compared with the first alone: translations A, B, A, C give findings at the
        // second and fourth.
        const Definition& first = history.ordinary.front();
        for (const Definition& other : history.ordinary) {
            if (other.translation == first.translation) continue;
            Add(other, Rule::kInconsistent, "same source as " + Where(first.place) + " with a different translation; the game may show either");
        }
    }

    void Overriding(const std::string& source, const SourceHistory& history) {
        for (const Definition& other : history.overrides) {
            // Compared with the winner, not with each other: overrides A, B, B with B last give
            // one finding, at A.
            if (other.translation == history.last.translation) continue;
            Add(other, Rule::kOverridesDisagree, "another override gives this source a different translation: " + Where(history.last.place) +
                                 " wins, as override files are read in name order and the last one read wins");
        }
        const bool isSigned = HasContextSignature(source.data(), int32_t(source.size()));
        bool shadowed = false;
        // Only a plain override is looked up here; a signed one names a single signed entry
        // itself.
        const auto it = isSigned ? signedByText_.end() : signedByText_.find(source);
        if (it != signedByText_.end()) {
            for (const auto* entry : it->second) {
                const SourceHistory& signedHistory = entry->second;
                if (signedHistory.replaced || signedHistory.ordinary.empty()) continue;
                shadowed = true;
                Add(history.last, Rule::kOverrideShadowed, "a plain override does not replace the signed entry for the same text at " +
                                      Where(signedHistory.ordinary.front().place) +
                                      ": where its signature matches, the game shows that translation");
            }
        }
        // A shadowed override does have an ordinary entry with its text, so it is not called
        // unused as well. Several unused overrides of one source give one finding, at the first.
        if (history.ordinary.empty() && !shadowed) {
            Add(history.overrides.front(), Rule::kOverrideUnused, "override replaces nothing: no ordinary file has this source");
        }
    }

    using Entries = std::vector<const std::pair<const std::string, SourceHistory>*>;

    Corpus* corpus_;
    const std::map<std::string, int>& order_;
    std::map<std::string, Entries> signedByText_;
};

}  // namespace

void CheckAcrossFiles(Corpus* corpus, const std::map<std::string, int>& order) { CrossChecker(corpus, order).Run(); }
