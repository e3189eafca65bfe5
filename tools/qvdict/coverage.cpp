#include "coverage.h"

#include <unordered_set>

#include "context_signature.h"
#include "text_report.h"

namespace {

bool IsSigned(std::string_view key) { return HasContextSignature(key.data(), int32_t(key.size())); }

std::string_view TextOf(std::string_view key) {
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
    std::unordered_set<std::string_view> flaggedKeys, flaggedTexts;
    for (const FlaggedLine& flag : flags.lines) {
        flaggedKeys.insert(flag.key);
        flaggedTexts.insert(TextOf(flag.key));
    }
    // A script's lines come together: its counts are looked up when it changes.
    std::map<std::string, ShareCounts>::value_type* last = nullptr;
    auto add = [&](const std::string& script, Share share, std::string_view key, ShareCounts* file) {
        if (last == nullptr || script != last->first) last = &*coverage.scripts.try_emplace(script).first;
        const long long chars = Utf16Units(TextOf(key));
        for (ShareCounts* counts : {file, &last->second, &coverage.total}) {
            if (counts != nullptr) counts->Add(share, chars);
        }
    };
    for (std::size_t i = 0; i < corpus.files.size(); ++i) {
        for (const KeptPair& pair : corpus.kept[i]) {
            // A plain pair is what the game shows for its text wherever it was flagged.
            const bool flagged = !flags.lines.empty() && (IsSigned(pair.source) ? flaggedKeys.count(pair.source) != 0
                                                                                : flaggedTexts.count(pair.source) != 0);
            const Share share = pair.translation.empty() ? Share::kUntranslated
                                : flagged                ? Share::kFlagged
                                                         : Share::kTranslated;
            add(pair.script, share, pair.source, &coverage.files[i]);
        }
    }
    std::unordered_set<std::string_view> counted;  // beside the kept pairs' sources
    for (const MissingLine& line : missing) {
        add(line.script, Share::kUntranslated, line.key, nullptr);
        counted.insert(line.key);
    }
    auto isCounted = [&](std::string_view key) {
        return corpus.sources.Find(key) != nullptr || counted.count(key) != 0;
    };
    for (const FlaggedLine& flag : flags.lines) {
        if (isCounted(flag.key) || isCounted(TextOf(flag.key))) continue;
        add(flag.script, Share::kFlagged, flag.key, nullptr);
        counted.insert(flag.key);
    }
    return coverage;
}
