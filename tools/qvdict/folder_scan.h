// A game folder read as the game reads it, line by line, with everything the
// game loses or shows otherwise than written found on the line where the
// translator must act: check reports it, stats counts it, lookup and merge
// ask it where a source came from.
//
// The parts, one concern each: folder_listing (which files), comparison_replay
// (the game's reader over a file's bytes), file_findings (one file's lines),
// cross_findings (between files), image_findings (mes_chs.bin) and
// journal_records (the journal read back).
#ifndef QORVAN_TOOLS_QVDICT_FOLDER_SCAN_H
#define QORVAN_TOOLS_QVDICT_FOLDER_SCAN_H

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "comparison_replay.h"
#include "file_findings.h"
#include "finding.h"
#include "folder_listing.h"
#include "journal_records.h"
#include "qvdict.h"

struct Definition {
    Place place;
    std::string translation;
    std::string script;
    RuleSet silenced = 0;
};

// Where every source of the comparison files came from, as both passes apply the pairs.
struct SourceHistory {
    std::vector<Definition> ordinary;   // first pass, ordinary files
    std::vector<Definition> overrides;  // first pass, override files
    bool replaced = false;              // second pass
    Definition last;                    // the override the game shows
};

// The order of findings about the comparison folder itself, reported before its files'.
constexpr int kFolderOrder = -1;

struct Corpus {
    std::vector<ComparisonFile> files;
    std::vector<std::vector<KeptPair>> kept;  // per file, as files
    std::vector<Finding> findings;            // in report order
    std::map<std::string, SourceHistory> sources;
    int keptCount = 0;
    int imageEntries = -1;  // -1: no image file
    Glossary glossary;
};

// The comparison files and the image, with every finding.
Corpus ReadCorpus(const std::filesystem::path& gameDir);

ComparisonTotals TotalsOf(const Corpus& corpus);

#endif
