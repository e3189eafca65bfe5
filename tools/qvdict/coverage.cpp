/*
 * Sorts source lines into four shares and adds up their lines and text lengths by file, by script
 * and in total. Kept pairs are counted first, then missing lines, then flags that neither pass
 * covered, so the flags must come last. Missing lines and leftover flags belong to no comparison
 * file, so the files' counts can add up to less than the total.
 */
#include "coverage.h"

#include <string>

#include "text_report.h"
#include "view_set.h"

const char* ShareName(Share share) {
    switch (share) {
        case Share::kTranslated: return "translated";
        case Share::kReview: return "review";
        case Share::kFlagged: return "flagged";
        case Share::kUntranslated: return "untranslated";
    }
    return "";
}

const char* ShareLabel(Share share) { return share == Share::kReview ? "marked for review" : ShareName(share); }

Coverage CountCoverage(const Corpus& corpus, const std::vector<std::vector<bool>>& marked,
                       const std::vector<MissingLine>& missing, const FlagFile& flags) {
    Coverage coverage;
    coverage.files.resize(corpus.files.size());
    const FlaggedKeys flagged(flags);
    // A script's lines come together: its counts are looked up when it changes.
    std::map<std::string, ShareCounts>::value_type* last = nullptr;
    auto add = [&](std::string_view script, Share share, std::string_view key, ShareCounts* file) {
        // Inserting into a std::map moves no entry, so last stays valid. A script that comes back
        // later finds its old counts, as try_emplace does not overwrite them.
        if (last == nullptr || script != last->first) last = &*coverage.scripts.try_emplace(std::string(script)).first;
        const long long chars = Utf16Units(TextOfKey(key));
        for (ShareCounts* counts : {file, &last->second, &coverage.total}) {
            if (counts != nullptr) counts->Add(share, chars);
        }
    };
    for (std::size_t i = 0; i < corpus.files.size(); ++i) {
        for (std::size_t j = 0; j < corpus.kept[i].size(); ++j) {
            const KeptPair& pair = corpus.kept[i][j];
            // The first match wins: an empty translation is untranslated even if flagged, and a
            // flagged pair stays flagged even if marked. marked must have the shape of
            // corpus.kept, as its indexes are not checked.
            const Share share = pair.translation.empty() ? Share::kUntranslated
                                : flagged.Holds(pair.source) ? Share::kFlagged
                                : marked[i][j]               ? Share::kReview
                                                             : Share::kTranslated;
            add(pair.script, share, pair.source, &coverage.files[i]);
        }
    }
    // Of the missing keys, those a flag may name (as a key or as its text) are
    // remembered: flags are few, the journal's lines many.
    ViewSet named;
    for (const FlaggedLine& flag : flags.lines) {
        named.Insert(flag.key);
        named.Insert(TextOfKey(flag.key));
    }
    ViewSet counted;  // beside the kept pairs' sources
    for (const MissingLine& line : missing) {
        add(line.script, Share::kUntranslated, line.key, nullptr);
        if (named.size() != 0 && named.Contains(line.key)) counted.Insert(line.key);
    }
    auto isCounted = [&](std::string_view key) {
        return corpus.sources.Find(key) != nullptr || counted.Contains(key);
    };
    for (const FlaggedLine& flag : flags.lines) {
        // Either form is enough to skip the flag, so a line already counted under its key or its
        // text is not counted twice.
        if (isCounted(flag.key) || isCounted(TextOfKey(flag.key))) continue;
        add(flag.script, Share::kFlagged, flag.key, nullptr);
        // A second flag with the same key then adds nothing.
        counted.Insert(flag.key);
    }
    return coverage;
}
