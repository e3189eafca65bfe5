/*
 * Reads the comparison folder into a Corpus: the files, their bytes, the pairs kept from each and
 * an index of where sources were defined. A findings scan also judges the glossary, subfolders,
 * file names, lines and image. The file list comes first because the per-file vectors and the
 * order of findings follow its positions, and the index needs every file read before the check
 * across files can run.
 */
#include "folder_scan.h"

#include <algorithm>

#include "comparison_replay.h"
#include "cross_findings.h"
#include "dictionary_files.h"
#include "image_findings.h"
#include "utf8_path.h"

namespace fs = std::filesystem;

Corpus ReadCorpus(const fs::path& gameDir, CorpusScan scan, FileReading how) {
    const bool judge = scan == CorpusScan::kFindings;
    Corpus corpus;
    corpus.files = ListComparisonFiles(gameDir);
    if (judge) {
        std::vector<GlossaryProblem> glossaryProblems;
        corpus.glossary = ReadGlossary(gameDir, &glossaryProblems);
        const std::string glossaryName = std::string(kComparisonFolder) + "/" + kGlossaryFileName;
        for (const GlossaryProblem& problem : glossaryProblems) {
            // Findings are ordered by number: -1 for the folder, the file's position for a file,
            // the file count for the image and one more for the glossary. With 3 files the image
            // gets 3 and the glossary 4, so glossary problems come last.
            corpus.findings.push_back(MakeFinding(int(corpus.files.size()) + 1, glossaryName, problem.line, "",
                                                  Rule::kGlossaryFormat, problem.message));
        }
        // The game lists only the folder's own files.
        std::vector<std::string> subfolders;
        for (const FolderEntry& entry : ReadFolderUtf8(Utf8Of(gameDir / kComparisonFolder / ""))) {
            if (entry.isFolder) subfolders.push_back(entry.name);
        }
        std::sort(subfolders.begin(), subfolders.end());
        for (const std::string& name : subfolders) {
            corpus.findings.push_back(MakeFinding(kFolderOrder, std::string(kComparisonFolder) + "/" + name + "/", 0,
                                                  "", Rule::kSubfolder,
                                                  "a subfolder: the game never reads it nor the files in it; move the "
                                                  "files you want shown into " + std::string(kComparisonFolder)));
        }
    }
    // Sized for every file up front, so an unreadable one leaves an empty entry and the positions
    // still match those in files.
    corpus.kept.resize(corpus.files.size());
    corpus.texts.resize(corpus.files.size());
    for (std::size_t i = 0; i < corpus.files.size(); ++i) {
        const ComparisonFile& file = corpus.files[i];
        if (judge && !IsAsciiName(Utf8Of(file.path.filename()))) {
            corpus.findings.push_back(MakeFinding(
                int(i), file.relative, 0, "", Rule::kNonAsciiName,
                "the name is not ASCII: the game lists and opens its files through the system's code page, so a "
                "player whose code page cannot spell the name loses the whole file; use ASCII file names"));
        }
        if (!corpus.texts[i].Read(file.path, how)) {
            corpus.findings.push_back(
                MakeFinding(int(i), file.relative, 0, "", Rule::kUnreadableFile, "cannot read the file; the game skips it"));
            continue;
        }
        const std::string_view bytes = corpus.texts[i].bytes();
        if (judge) {
            ScanComparisonFile(file, int(i), bytes, corpus.glossary, &corpus.findings, &corpus.kept[i]);
        } else {
            KeepComparisonPairs(file, int(i), bytes, &corpus.kept[i]);
        }
        corpus.kept[i].shrink_to_fit();  // only where the room made for them was more than they took
        corpus.keptCount += int(corpus.kept[i].size());
    }
    // Build keeps the addresses of the pairs, so it must follow the last append and shrink, either
    // of which could move them.
    corpus.sources.Build(corpus.files, corpus.kept);
    // Without judging, the only findings possible are unreadable files, already in file order, so
    // no sort is needed.
    if (!judge) return corpus;
    CheckAcrossFiles(&corpus);
    corpus.imageEntries = CheckImage(gameDir, int(corpus.files.size()), &corpus.findings);
    std::stable_sort(corpus.findings.begin(), corpus.findings.end(), [](const Finding& a, const Finding& b) {
        return a.order != b.order ? a.order < b.order : a.place.line < b.place.line;
    });
    return corpus;
}

Place PlaceOf(const Corpus& corpus, const KeptPair& pair) {
    return {corpus.files[std::size_t(pair.file)].relative, pair.line};
}

ComparisonTotals TotalsOf(const Corpus& corpus) {
    ComparisonTotals totals;
    totals.files = corpus.files.size();
    totals.pairs = corpus.keptCount;
    totals.imageEntries = corpus.imageEntries;
    for (const Finding& finding : corpus.findings) {
        // The folder's -1 turns into a huge value in the cast and cannot equal the file count, so
        // its findings count with those of the files, as do the glossary's.
        const bool image = std::size_t(finding.order) == corpus.files.size();
        const bool error = finding.level == Level::kError;
        ++(image ? (error ? totals.imageErrors : totals.imageWarnings) : (error ? totals.errors : totals.warnings));
    }
    return totals;
}
