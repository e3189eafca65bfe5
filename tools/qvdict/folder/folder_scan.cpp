/*
 * Builds the corpus of a game folder: its comparison files, the pairs kept from them, an index of
 * their sources and, when asked to judge, the findings. Files are read in parallel into slots of
 * their own, then merged in file order, indexed, checked against each other and sorted. The totals
 * are counted from the finished corpus, where a finding's order number tells what it belongs to.
 */
#include "folder/folder_scan.h"

#include <algorithm>
#include <iterator>

#include "folder/comparison_replay.h"
#include "cross_findings.h"
#include "dictionary_files.h"
#include "image_findings.h"
#include "base/parallel_tasks.h"
#include "base/utf8_path.h"

namespace qvdict::folder {

namespace fs = std::filesystem;

Corpus ReadCorpus(const fs::path& gameDir, CorpusScan scan) {
    const bool judge = scan == CorpusScan::kFindings;
    Corpus corpus;
    corpus.files = ListComparisonFiles(gameDir);
    if (judge) {
        std::vector<base::Diagnostic> glossaryProblems;
        corpus.glossary = rules::ReadGlossary(gameDir, &glossaryProblems);
        const std::string glossaryName = std::string(kComparisonFolder) + "/" + rules::kGlossaryFileName;
        for (const base::Diagnostic& problem : glossaryProblems) {
            // Order numbers place findings in the report: with 3 files, 0 to 2 are the files, 3 is
            // the image and 4 the glossary.
            corpus.findings.push_back(MakeFinding(int(corpus.files.size()) + 1, glossaryName, problem.place.line, "",
                                                  rules::Rule::kGlossaryFormat, problem.message));
        }
        // The game lists only the folder's own files.
        std::vector<std::string> subfolders;
        for (const FolderEntry& entry : base::ReadFolderUtf8(base::Utf8Of(gameDir / kComparisonFolder / ""))) {
            if (entry.isFolder) subfolders.push_back(entry.name);
        }
        std::sort(subfolders.begin(), subfolders.end());
        for (const std::string& name : subfolders) {
            corpus.findings.push_back(MakeFinding(kFolderOrder, std::string(kComparisonFolder) + "/" + name + "/", 0,
                                                  "", rules::Rule::kSubfolder,
                                                  "a subfolder: the game never reads it nor the files in it; move the "
                                                  "files you want shown into " +
                                                      std::string(kComparisonFolder)));
        }
    }
    const std::size_t count = corpus.files.size();
    // Sized before the tasks start: each task writes only its own element, and no vector of the
    // corpus may grow while they run.
    corpus.kept.resize(count);
    corpus.texts.resize(count);
    // Each file is read and judged apart from the others, and the image apart
    // from them all (taken first, so as not to run alone at the end): the tasks
    // share nothing until the sources are indexed.
    std::vector<std::vector<rules::Finding>> fileFindings(count);
    std::vector<rules::Finding> imageFindings;
    // When judging, task 0 is the image and the files move up by one, so task 3 reads file 2.
    // Otherwise the image is not opened and its entry count is left alone.
    const std::size_t first = judge ? 1 : 0;
    base::RunInParallel(first + count, [&](std::size_t task) {
        if (task < first) {
            corpus.imageEntries = CheckImage(gameDir, int(count), &imageFindings);
            return;
        }
        const std::size_t i = task - first;
        const ComparisonFile& file = corpus.files[i];
        std::vector<rules::Finding>& findings = fileFindings[i];
        if (judge && !base::IsAsciiName(base::Utf8Of(file.path.filename()))) {
            findings.push_back(MakeFinding(
                int(i), file.relative, 0, "", rules::Rule::kNonAsciiName,
                "the name is not ASCII: the game lists and opens its files through the system's code page, so a "
                "player whose code page cannot spell the name loses the whole file; use ASCII file names"));
        }
        // A file that cannot be read still holds its slot, with no pairs, so that file indexes
        // stay right. This finding is made even when the corpus is read for its pairs alone.
        if (!corpus.texts[i].Read(file.path)) {
            findings.push_back(MakeFinding(int(i), file.relative, 0, "", rules::Rule::kUnreadableFile,
                                           "cannot read the file; the game skips it"));
            return;
        }
        const std::string_view bytes = corpus.texts[i].bytes();
        if (judge) {
            ScanComparisonFile(file, int(i), bytes, corpus.glossary, &findings, &corpus.kept[i]);
        } else {
            KeepComparisonPairs(file, int(i), bytes, &corpus.kept[i]);
        }
        corpus.kept[i].shrink_to_fit();  // only where the room made for them was more than they took
    });
    // Merged by file index, so the result does not depend on which task ended first.
    for (std::size_t i = 0; i < count; ++i) {
        corpus.findings.insert(corpus.findings.end(), std::make_move_iterator(fileFindings[i].begin()),
                               std::make_move_iterator(fileFindings[i].end()));
        corpus.keptCount += int(corpus.kept[i].size());
    }
    corpus.sources.Build(corpus.files, corpus.kept);
    if (!judge) return corpus;
    CheckAcrossFiles(&corpus);
    corpus.findings.insert(corpus.findings.end(), std::make_move_iterator(imageFindings.begin()),
                           std::make_move_iterator(imageFindings.end()));
    // Stable, so findings on the same line of a file stay as they were added: the file's own
    // before those from the check across files.
    std::stable_sort(corpus.findings.begin(), corpus.findings.end(),
                     [](const rules::Finding& a, const rules::Finding& b) {
                         return a.order != b.order ? a.order < b.order : a.place.line < b.place.line;
                     });
    return corpus;
}

// A pair's file number is the index its scan was given, so it holds only for the corpus the pair
// came from.
base::Place PlaceOf(const Corpus& corpus, const KeptPair& pair) {
    return {corpus.files[std::size_t(pair.file)].relative, pair.line};
}

// Findings whose order equals the number of files are the image's; the rest, the glossary's
// included, count with the comparison files. Every level other than error counts as a warning.
ComparisonTotals TotalsOf(const Corpus& corpus) {
    ComparisonTotals totals;
    totals.files = corpus.files.size();
    totals.pairs = corpus.keptCount;
    totals.imageEntries = corpus.imageEntries;
    for (const rules::Finding& finding : corpus.findings) {
        const bool image = std::size_t(finding.order) == corpus.files.size();
        const bool error = finding.level == base::Level::kError;
        ++(image ? (error ? totals.imageErrors : totals.imageWarnings) : (error ? totals.errors : totals.warnings));
    }
    return totals;
}

ComparisonTotals CheckTotals(const std::string& gameDir) { return TotalsOf(ReadCorpus(base::PathOf(gameDir))); }

}  // namespace qvdict::folder
