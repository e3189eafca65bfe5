#include "coverage.h"

#include <set>

#include "text_report.h"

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
    std::set<std::string> counted;
    auto add = [&coverage](const std::string& script, Share share, const std::string& key, ShareCounts* file) {
        const long long chars = Utf16Units(TextOfKey(key));
        for (ShareCounts* counts : {file, &coverage.scripts[script], &coverage.total}) {
            if (counts != nullptr) counts->Add(share, chars);
        }
    };
    for (std::size_t i = 0; i < corpus.files.size(); ++i) {
        for (std::size_t j = 0; j < corpus.kept[i].size(); ++j) {
            const KeptPair& pair = corpus.kept[i][j];
            const Share share = pair.translation.empty() ? Share::kUntranslated
                                : flagged.Holds(pair.source) ? Share::kFlagged
                                : marked[i][j]               ? Share::kReview
                                                             : Share::kTranslated;
            add(pair.script, share, pair.source, &coverage.files[i]);
            counted.insert(pair.source);
        }
    }
    for (const MissingLine& line : missing) {
        add(line.script, Share::kUntranslated, line.key, nullptr);
        counted.insert(line.key);
    }
    for (const FlaggedLine& flag : flags.lines) {
        if (counted.count(flag.key) != 0 || counted.count(TextOfKey(flag.key)) != 0) continue;
        add(flag.script, Share::kFlagged, flag.key, nullptr);
        counted.insert(flag.key);
    }
    return coverage;
}
