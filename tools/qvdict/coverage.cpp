#include "coverage.h"

#include <set>

#include "context_signature.h"
#include "text_report.h"

namespace {

bool IsSigned(const std::string& key) { return HasContextSignature(key.data(), int32_t(key.size())); }

std::string TextOf(const std::string& key) {
    return IsSigned(key) ? key.substr(0, key.size() - std::size_t(kContextSignatureLength)) : key;
}

}  // namespace

const char* ShareName(Share share) {
    switch (share) {
        case Share::kTranslated: return "translated";
        case Share::kFlagged: return "flagged";
        case Share::kUntranslated: return "untranslated";
    }
    return "";
}

Coverage CountCoverage(const Corpus& corpus, const std::vector<MissingLine>& missing, const FlagFile& flags) {
    Coverage coverage;
    coverage.files.resize(corpus.files.size());
    std::set<std::string> flaggedKeys, flaggedTexts, counted;
    for (const FlaggedLine& flag : flags.lines) {
        flaggedKeys.insert(flag.key);
        flaggedTexts.insert(TextOf(flag.key));
    }
    auto add = [&coverage](const std::string& script, Share share, const std::string& key, ShareCounts* file) {
        const long long chars = Utf16Units(TextOf(key));
        for (ShareCounts* counts : {file, &coverage.scripts[script], &coverage.total}) {
            if (counts != nullptr) counts->Add(share, chars);
        }
    };
    for (std::size_t i = 0; i < corpus.files.size(); ++i) {
        for (const KeptPair& pair : corpus.kept[i]) {
            // A plain pair is what the game shows for its text wherever it was flagged.
            const bool flagged = IsSigned(pair.source) ? flaggedKeys.count(pair.source) != 0
                                                       : flaggedTexts.count(pair.source) != 0;
            const Share share = pair.translation.empty() ? Share::kUntranslated
                                : flagged                ? Share::kFlagged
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
        if (counted.count(flag.key) != 0 || counted.count(TextOf(flag.key)) != 0) continue;
        add(flag.script, Share::kFlagged, flag.key, nullptr);
        counted.insert(flag.key);
    }
    return coverage;
}
