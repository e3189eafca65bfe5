/*
 * Sorts lines of source text into four shares and adds them up by comparison file, by script and
 * in total. CountPairCoverage comes first: it classifies the kept pairs file by file in parallel,
 * then merges the per-file script counts. AddJournalCoverage continues on the same Coverage with
 * the missing journal lines and the flagged lines not counted so far, and only then fills the
 * total. It has to run once, since a second run would add the scripts to the total again.
 */
#include "coverage.h"

#include <string>

#include "base/parallel_tasks.h"
#include "base/text_report.h"

namespace qvdict::translators {

const char* ShareName(Share share) {
    switch (share) {
        case Share::kTranslated: return "translated";
        case Share::kReview: return "review";
        case Share::kFlagged: return "flagged";
        case Share::kUntranslated: return "untranslated";
    }
    return "";
}

// Only the review share reads differently for people; the other labels are the names used in JSON.
const char* ShareLabel(Share share) { return share == Share::kReview ? "marked for review" : ShareName(share); }

namespace {

using ScriptCounts = std::map<std::string, ShareCounts>;

void AddInto(const ShareCounts& counts, ShareCounts* into) {
    for (int share = 0; share < kShares; ++share) {
        into->lines[share] += counts.lines[share];
        into->characters[share] += counts.characters[share];
    }
}

// Lines into their scripts' counts, and their file's where given. A script's
// lines come together: its entry is looked up when it changes.
class ScriptAdder {
public:
    explicit ScriptAdder(ScriptCounts* scripts) : scripts_(scripts) {}
    void Add(std::string_view script, Share share, long long characters, ShareCounts* file) {
        // Keeping a pointer to the entry works because a std::map does not move its nodes when
        // others are inserted. Scripts arriving as A, A, B, A cost three lookups instead of four.
        if (last_ == nullptr || script != last_->first) last_ = &*scripts_->try_emplace(std::string(script)).first;
        last_->second.Add(share, characters);
        if (file != nullptr) file->Add(share, characters);
    }

private:
    ScriptCounts* scripts_;
    ScriptCounts::value_type* last_ = nullptr;
};

}  // namespace

uint32_t SourceCharacters(std::string_view key) { return uint32_t(base::Utf16Units(TextOfKey(key))); }

base::ViewSet FlaggedNames(const folder::FlagFile& flags) {
    base::ViewSet names;
    for (const folder::FlaggedLine& flag : flags.lines) {
        // Both forms go in, so a name can be matched with its signature or by its text alone.
        names.Insert(flag.key);
        names.Insert(TextOfKey(flag.key));
    }
    return names;
}

Coverage CountPairCoverage(const folder::Corpus& corpus, const std::vector<std::vector<bool>>& marked,
                           const folder::FlagFile& flags) {
    Coverage coverage;
    coverage.files.resize(corpus.files.size());
    const folder::FlaggedKeys flagged(flags);
    // Each file's pairs on their own, their scripts' counts added up after.
    std::vector<ScriptCounts> fileScripts(corpus.files.size());
    // Each task writes only to its own elements, fileScripts[i] and coverage.files[i], and both
    // vectors have their full size beforehand, so no lock is needed.
    base::RunInParallel(corpus.files.size(), [&](std::size_t i) {
        ScriptAdder lines(&fileScripts[i]);
        for (std::size_t j = 0; j < corpus.kept[i].size(); ++j) {
            const folder::KeptPair& pair = corpus.kept[i][j];
            // The order of the tests decides the share: a flagged pair with an empty translation
            // is untranslated, and a flagged pair under a review mark is flagged. marked needs an
            // entry for each kept pair, at the same indices.
            const Share share = pair.translation().empty() ? Share::kUntranslated
                                : flagged.Holds(pair.source) ? Share::kFlagged
                                : marked[i][j]               ? Share::kReview
                                                             : Share::kTranslated;
            lines.Add(pair.script(), share, SourceCharacters(pair.source), &coverage.files[i]);
        }
    });
    for (const ScriptCounts& scripts : fileScripts) {
        for (const auto& entry : scripts) AddInto(entry.second, &coverage.scripts[entry.first]);
    }
    return coverage;
}

void AddJournalCoverage(const folder::Corpus& corpus, const MissingLines& missing, const folder::FlagFile& flags,
                        Coverage* coverage) {
    ScriptCounts journalScripts;
    ScriptAdder journalLines(&journalScripts);
    // A flagged line is counted once: as a pair, as a missing line, or else on its own.
    base::ViewSet counted;
    for (const MissingLines::Line& line : missing.lines) {
        // Journal lines belong to no comparison file, so only their script is counted.
        journalLines.Add(missing.scripts[line.script], Share::kUntranslated, line.characters, nullptr);
    }
    for (const std::string& key : missing.namedKeys) counted.Insert(key);
    auto isCounted = [&](std::string_view key) {
        return corpus.sources.Find(key) != nullptr || counted.Contains(key);
    };
    for (const folder::FlaggedLine& flag : flags.lines) {
        // The text is tried as well as the key, so a flag on a signed line is skipped when a plain
        // pair already holds its text.
        if (isCounted(flag.key) || isCounted(TextOfKey(flag.key))) continue;
        journalLines.Add(flag.script, Share::kFlagged, SourceCharacters(flag.key), nullptr);
        // Remembering the key makes a second flag on the same line add nothing.
        counted.Insert(flag.key);
    }
    for (const auto& entry : journalScripts) AddInto(entry.second, &coverage->scripts[entry.first]);
    for (const auto& entry : coverage->scripts) AddInto(entry.second, &coverage->total);
}

}  // namespace qvdict::translators
