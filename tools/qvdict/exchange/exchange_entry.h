// One entry of a file exchanged with a team's tools (a PO catalogue, a CSV
// sheet): a key of the game folder with its translation and what a
// translator needs to know about it. The formats' readers and writers, export
// and import all speak in these.
#ifndef QORVAN_TOOLS_QVDICT_EXCHANGE_ENTRY_H
#define QORVAN_TOOLS_QVDICT_EXCHANGE_ENTRY_H

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostic.h"

namespace qvdict::exchange {

// A FILE:LINE as the entries give it.
struct ExchangeLocation {
    std::string_view file;
    int line;
};

// One entry as export writes it, its texts seen where the folder holds them
// (which must outlive it): no entry's text is copied on its way out.
struct ExchangeEntryView {
    std::string_view context;  // the 64 hexadecimal digits of a signed entry's signature; empty for a plain one
    std::string_view source;   // the line without its signature
    std::string_view translation;
    bool fuzzy = false;
    std::vector<std::string_view> translatorComments;  // the notes above the pairs; import writes them back
    std::vector<std::string_view> developerComments;   // the script, and why the entry is fuzzy
    std::vector<ExchangeLocation> locations;           // every definition, or the journal's line
};

// One entry as import reads it: what import writes back. (A file's
// developer comments and locations are the folder's own, rebuilt by each export.)
struct ExchangeEntry {
    std::string context;  // as in ExchangeEntryView
    std::string source;
    std::string translation;
    bool fuzzy = false;
    std::vector<std::string> translatorComments;
    int line = 0;  // the line the entry begins on
    // False when the file has no place for them (a sheet without the column):
    // import then leaves the review marks, or the notes, as they are.
    bool fuzzyGiven = true, notesGiven = true;
    // False in a sheet without the context column: the source alone names
    // the entry, plain or signed.
    bool contextGiven = true;
};

enum class ExchangeFormat { kPo, kPot, kCsv };

// The format of the file export writes or import reads: as a --format
// value names it ("po", "pot", "csv") when given, else as the file name's
// extension does (".po", ".pot", ".csv", any case). False, with a message
// for the command, for any other.
bool ExchangeFormatOf(const char* command, const std::string& file, const std::string* formatName,
                      ExchangeFormat* format, std::ostream& err);

}  // namespace qvdict::exchange

#endif
