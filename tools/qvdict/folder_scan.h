// A game folder read as the game reads it, line by line, with everything the
// game loses or shows otherwise than written found on the line where the
// translator must act: check reports it, stats counts it, lookup and merge
// ask it where a source came from.
#ifndef QORVAN_TOOLS_QVDICT_FOLDER_SCAN_H
#define QORVAN_TOOLS_QVDICT_FOLDER_SCAN_H

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "comparison_text.h"
#include "qvdict.h"

enum class Level { kWarning, kError };
const char* LevelName(Level level);

struct Place {
    std::string file;  // relative to the game folder, '/' separated
    int line;          // from 1; 0 for the file as a whole
};
std::string Where(const Place& place);

struct Finding {
    int order;           // the file's place in the report: the files as read, the image last
    Place place;
    std::string script;  // the script whose lines these are, empty before the first script comment
    Level level;
    std::string message;
};

struct ComparisonFile {
    std::string relative;
    std::filesystem::path path;
    bool isOverride;
};

// As the game lists them: every *.txt of the comparison folder that is no
// folder, in byte-wise name order.
std::vector<ComparisonFile> ListComparisonFiles(const std::filesystem::path& gameDir);
// The same for any folder, each file named shownFolder/NAME.
std::vector<ComparisonFile> ListTextFiles(const std::filesystem::path& folder, const std::string& shownFolder);

struct KeptPair {
    std::string source, translation;
    Place place;  // the source line
    std::string script;
};

struct Definition {
    Place place;
    std::string translation;
    std::string script;
};

// Where every source of the comparison files came from, as both passes apply the pairs.
struct SourceHistory {
    std::vector<Definition> ordinary;   // first pass, ordinary files
    std::vector<Definition> overrides;  // first pass, override files
    bool replaced = false;              // second pass
    Definition last;                    // the override the game shows
};

struct Corpus {
    std::vector<ComparisonFile> files;
    std::vector<std::vector<KeptPair>> kept;  // per file, as files
    std::vector<Finding> findings;            // in report order
    std::map<std::string, SourceHistory> sources;
    int keptCount = 0;
    int imageEntries = -1;  // -1: no image file
};

// The comparison files and the image, with every finding.
Corpus ReadCorpus(const std::filesystem::path& gameDir);

ComparisonTotals TotalsOf(const Corpus& corpus);

// What the game cannot show of a translation as written: characters outside
// code page 936 and a length over its buffers. Invalid UTF-8 is no concern
// of this: it is a fault of the line.
struct ShowProblem {
    int character;  // from 0, the character it concerns; -1: the whole text
    std::string message;
};
std::vector<ShowProblem> WhyTheGameCannotShow(const std::string& translation);

bool ReadWhole(const std::filesystem::path& path, std::string* bytes);

// One fgets delivery of a comparison-format file, judged by the game's reader.
struct LineEvent {
    LineOutcome outcome;
    int line;                      // physical line, from 1
    const std::string* physical;   // the whole physical line, its end included
    std::size_t offset;            // where this delivery begins in it
    bool hasNul;
    ComparisonPair pair;           // for kStored and the kDropped outcomes
    std::size_t translationOffset; // of pair.translation in the physical line
};
bool IsCompleted(LineOutcome outcome);

// Replays fgets over a file's bytes into the game's reader.
void ReadComparisonBytes(const std::string& bytes, const std::function<void(const LineEvent&)>& visit);

// The name in a script comment "; NAME" as the journal writes it before a
// script's records; false for any other line.
bool ScriptCommentName(const std::string& physical, std::string* name);

// A journal record: a source line and the translation line that completed it.
struct JournalRecord {
    std::string key;  // the source, signature included
    std::string translation;
    bool filled;      // kept by the game with a translation that is not empty
    int sourceLine, translationLine;
    std::string script;
};
std::vector<JournalRecord> ReadJournalRecords(const std::string& bytes);

#endif
