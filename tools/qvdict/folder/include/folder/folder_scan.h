// A game folder read as the game reads it, line by line, with everything the
// game loses or shows otherwise than written found on the line where the
// translator must act: check reports it, stats counts it, lookup and merge
// ask it where a source came from.
//
// The parts, one concern each: folder_listing (which files), comparison_replay
// (the game's reader over a file's bytes), file_findings (one file's lines),
// source_history (the game's two passes over the kept pairs), cross_findings
// (between files), image_findings (mes_chs.bin) and journal_records (the
// journal read back).
#ifndef QORVAN_TOOLS_QVDICT_FOLDER_SCAN_H
#define QORVAN_TOOLS_QVDICT_FOLDER_SCAN_H

#include <filesystem>
#include <string>
#include <vector>

#include "folder/comparison_replay.h"
#include "base/file_content.h"
#include "folder/file_findings.h"
#include "rules/finding.h"
#include "folder/folder_listing.h"
#include "folder/journal_records.h"
#include "folder/source_history.h"

namespace qvdict::folder {

// The order of findings about the comparison folder itself, reported before its files'.
constexpr int kFolderOrder = -1;

struct Corpus {
    std::vector<ComparisonFile> files;
    std::vector<base::FileContent> texts;     // per file, its bytes: the kept pairs point into them
    std::vector<std::vector<KeptPair>> kept;  // per file, as files
    std::vector<rules::Finding> findings;     // in report order
    SourceIndex sources;
    int keptCount = 0;
    int imageEntries = -1;  // -1: no image file
    rules::Glossary glossary;

    Corpus() = default;
    Corpus(Corpus&&) = default;
    Corpus& operator=(Corpus&&) = default;
    // A copy's pairs would point into the original's bytes.
    Corpus(const Corpus&) = delete;
    Corpus& operator=(const Corpus&) = delete;
};

enum class CorpusScan {
    kFindings,   // the comparison files and the image, with every finding
    kPairsOnly,  // the pairs the game keeps, their sources and scripts; of the findings, unreadable files alone
};
Corpus ReadCorpus(const std::filesystem::path& gameDir, CorpusScan scan = CorpusScan::kFindings);

// What `check` reports for a game folder, in numbers.
struct ComparisonTotals {
    std::size_t files = 0;
    int pairs = 0;                 // kept by the game's reader
    int errors = 0, warnings = 0;  // in the comparison files
    int imageEntries = -1;         // in mes_chs.bin as the game reads it; -1 without the file
    int imageErrors = 0, imageWarnings = 0;
};
ComparisonTotals TotalsOf(const Corpus& corpus);
ComparisonTotals CheckTotals(const std::string& gameDir);

// A kept pair's source line.
base::Place PlaceOf(const Corpus& corpus, const KeptPair& pair);

}  // namespace qvdict::folder

#endif
