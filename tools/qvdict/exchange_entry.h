// One entry of a file exchanged with a team's tools (a PO catalogue, a CSV
// sheet): a key of the game folder with its translation and what a
// translator needs to know about it. The formats' readers and writers, export
// and import all speak in these.
#ifndef QORVAN_TOOLS_QVDICT_EXCHANGE_ENTRY_H
#define QORVAN_TOOLS_QVDICT_EXCHANGE_ENTRY_H

#include <string>
#include <vector>

struct ExchangeEntry {
    std::string context;  // the 64 hexadecimal digits of a signed entry's signature; empty for a plain one
    std::string source;   // the line without its signature
    std::string translation;
    bool fuzzy = false;
    std::vector<std::string> translatorComments;  // written back by import
    std::vector<std::string> developerComments;   // the script, and why the entry is fuzzy; read only
    std::vector<std::string> locations;           // FILE:LINE of every definition
    int line = 0;  // read from a file: the line the entry begins on
    // False when the file has no place for them (a sheet without the column):
    // import then leaves the review marks, or the notes, as they are.
    bool fuzzyGiven = true, notesGiven = true;
};

// A problem of the file read, on the line it concerns (0: the file as a whole).
struct ExchangeProblem {
    int line;
    std::string message;
};

enum class ExchangeFormat { kPo, kPot, kCsv };

// The format a file name's extension names (".po", ".pot", ".csv", any
// case), or that a --format value names ("po", "pot", "csv"); false for any other.
bool FormatOfName(const std::string& fileName, ExchangeFormat* format);
bool FormatOfOption(const std::string& value, ExchangeFormat* format);

#endif
