#include "folder_scan.h"

#include <algorithm>

#include "comparison_replay.h"
#include "cross_findings.h"
#include "dictionary_files.h"
#include "image_findings.h"
#include "utf8_path.h"

namespace fs = std::filesystem;

Corpus ReadCorpus(const fs::path& gameDir) {
    Corpus corpus;
    corpus.files = ListComparisonFiles(gameDir);
    std::vector<GlossaryProblem> glossaryProblems;
    corpus.glossary = ReadGlossary(gameDir, &glossaryProblems);
    const std::string glossaryName = std::string(kComparisonFolder) + "/" + kGlossaryFileName;
    for (const GlossaryProblem& problem : glossaryProblems) {
        corpus.findings.push_back(MakeFinding(int(corpus.files.size()) + 1, glossaryName, problem.line, "",
                                              Rule::kGlossaryFormat, problem.message));
    }
    corpus.kept.resize(corpus.files.size());
    // The game lists only the folder's own files.
    std::vector<std::string> subfolders;
    for (const FolderEntry& entry : ReadFolderUtf8(Utf8Of(gameDir / kComparisonFolder / ""))) {
        if (entry.isFolder) subfolders.push_back(entry.name);
    }
    std::sort(subfolders.begin(), subfolders.end());
    for (const std::string& name : subfolders) {
        corpus.findings.push_back(MakeFinding(kFolderOrder, std::string(kComparisonFolder) + "/" + name + "/", 0,
                                              "", Rule::kSubfolder,
                                              "a subfolder: the game never reads it nor the files in it; move the files "
                                              "you want shown into " + std::string(kComparisonFolder)));
    }
    std::map<std::string, int> order;
    for (std::size_t i = 0; i < corpus.files.size(); ++i) {
        const ComparisonFile& file = corpus.files[i];
        order[file.relative] = int(i);
        if (!IsAsciiName(Utf8Of(file.path.filename()))) {
            corpus.findings.push_back(MakeFinding(
                int(i), file.relative, 0, "", Rule::kNonAsciiName,
                "the name is not ASCII: the game lists and opens its files through the system's code page, so a "
                "player whose code page cannot spell the name loses the whole file; use ASCII file names"));
        }
        std::string bytes;
        if (!ReadWhole(file.path, &bytes)) {
            corpus.findings.push_back(
                MakeFinding(int(i), file.relative, 0, "", Rule::kUnreadableFile, "cannot read the file; the game skips it"));
            continue;
        }
        ScanComparisonFile(file, int(i), bytes, corpus.glossary, &corpus.findings, &corpus.kept[i]);
    }
    // Both passes, as the game applies them: every file adds, then the override files replace.
    for (std::size_t i = 0; i < corpus.files.size(); ++i) {
        for (const KeptPair& pair : corpus.kept[i]) {
            SourceHistory& history = corpus.sources[pair.source];
            (corpus.files[i].isOverride ? history.overrides : history.ordinary)
                .push_back({pair.place, pair.translation, pair.script, pair.silenced});
            ++corpus.keptCount;
        }
    }
    for (std::size_t i = 0; i < corpus.files.size(); ++i) {
        if (!corpus.files[i].isOverride) continue;
        for (const KeptPair& pair : corpus.kept[i]) {
            SourceHistory& history = corpus.sources[pair.source];
            history.replaced = true;
            history.last = {pair.place, pair.translation, pair.script, pair.silenced};
        }
    }
    CheckAcrossFiles(&corpus, order);
    corpus.imageEntries = CheckImage(gameDir, int(corpus.files.size()), &corpus.findings);
    std::stable_sort(corpus.findings.begin(), corpus.findings.end(), [](const Finding& a, const Finding& b) {
        return a.order != b.order ? a.order < b.order : a.place.line < b.place.line;
    });
    return corpus;
}

ComparisonTotals TotalsOf(const Corpus& corpus) {
    ComparisonTotals totals;
    totals.files = corpus.files.size();
    totals.pairs = corpus.keptCount;
    totals.imageEntries = corpus.imageEntries;
    for (const Finding& finding : corpus.findings) {
        const bool image = std::size_t(finding.order) == corpus.files.size();
        const bool error = finding.level == Level::kError;
        ++(image ? (error ? totals.imageErrors : totals.imageWarnings) : (error ? totals.errors : totals.warnings));
    }
    return totals;
}
