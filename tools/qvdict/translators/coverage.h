// How far the translation has come, per comparison file, per script and in
// all, in lines and in characters of source: what `stats --json` gives and
// the progress page draws.
//
// Every line falls in one share. A pair with an empty translation, and a
// journaled line the game does not translate now, is untranslated; a
// translated line a player flagged (FlaggedKeys) is flagged; a translated
// pair with the review mark above it is marked for review; the rest is
// translated. A file's lines are its kept pairs. A script's lines are its
// pairs, its journaled lines still missing, and the lines flagged in it that
// neither of those holds (translated by the shipped image). Characters are
// the source's UTF-16 units, signature left out.
#ifndef QORVAN_TOOLS_QVDICT_COVERAGE_H
#define QORVAN_TOOLS_QVDICT_COVERAGE_H

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "folder/flag_file.h"
#include "folder/folder_scan.h"
#include "base/view_set.h"

namespace qvdict::translators {

enum class Share { kTranslated, kReview, kFlagged, kUntranslated };
constexpr int kShares = 4;
constexpr Share kAllShares[kShares] = {Share::kTranslated, Share::kReview, Share::kFlagged, Share::kUntranslated};
const char* ShareName(Share share);   // one word, for JSON and HTML: "translated", "review", ...
const char* ShareLabel(Share share);  // for people: "translated", "marked for review", ...

struct ShareCounts {
    long long lines[kShares] = {};
    long long characters[kShares] = {};

    void Add(Share share, long long chars) {
        ++lines[int(share)];
        characters[int(share)] += chars;
    }
    long long Lines() const { return lines[0] + lines[1] + lines[2] + lines[3]; }
    long long Characters() const { return characters[0] + characters[1] + characters[2] + characters[3]; }
};

struct Coverage {
    std::vector<ShareCounts> files;              // as corpus.files
    std::map<std::string, ShareCounts> scripts;  // by name; "" before any script comment
    ShareCounts total;                           // every script's lines
};

// The journal's distinct keys the game does not translate now, compact: a
// journal's bytes are let go once its keys are asked.
struct MissingLines {
    struct Line {
        uint32_t script;      // in scripts
        uint32_t characters;  // SourceCharacters of its key
    };
    std::vector<std::string> scripts;
    std::vector<Line> lines;
    std::vector<std::string> namedKeys;  // of the lines' keys, those FlaggedNames holds
};

// A line's weight in characters: its key's text in UTF-16 units.
uint32_t SourceCharacters(std::string_view key);

// The keys flags name, as keys and as texts, their bytes in flags.
base::ViewSet FlaggedNames(const folder::FlagFile& flags);

// The kept pairs' lines, per file and per script; marked: of each kept pair,
// whether the review mark stands above it (ReviewMarks).
Coverage CountPairCoverage(const folder::Corpus& corpus, const std::vector<std::vector<bool>>& marked,
                           const folder::FlagFile& flags);
// Then the journal's lines, and the flagged lines neither holds, into their
// scripts, and every script's lines into the total.
void AddJournalCoverage(const folder::Corpus& corpus, const MissingLines& missing, const folder::FlagFile& flags,
                        Coverage* coverage);

}  // namespace qvdict::translators

#endif
