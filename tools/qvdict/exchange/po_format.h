// The gettext PO format, as export writes it and import reads it.
//
// Written, one entry a paragraph, the header entry first:
//
//   msgid ""
//   msgstr ""
//   "Project-Id-Version: GAME\n"  ... "Language: zh_CN\n"  "Plural-Forms: ...\n"  "X-Generator: qvdict V\n"
//
// (every field gettext's tools ask for; the translator and team empty)
//
//   # a translator's comment (a note above the pair), one line each
//   #. the script ("; NAME" above the pair), then why the entry is fuzzy
//   #: mes_chs/a.txt:12                 one line per definition
//   #, fuzzy                            a review mark, a conflict, ...
//   msgctxt "3F0C...(64 digits)"        a signed entry only
//   msgid "おはよう"
//   msgstr "早上好"
//
// Strings are on one line each, with the escapes \\ \" \t \r \n and \ooo for
// other control bytes. A template (.pot) has every msgstr empty, no fuzzy
// flags and no Language.
//
// Read: what any PO editor or platform writes back: strings split over lines,
// every C escape, the entries in any order, with or without blank lines
// between them, CR LF line ends, a byte order mark, obsolete entries (#~,
// ignored). The header entry is checked for its charset only. Problems name
// their line: a syntax error ends the reading; a plural entry is reported and
// reading goes on.
#ifndef QORVAN_TOOLS_QVDICT_PO_FORMAT_H
#define QORVAN_TOOLS_QVDICT_PO_FORMAT_H

#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "exchange_entry.h"

namespace qvdict::exchange {

struct PoHeader {
    std::string project;    // Project-Id-Version
    std::string generator;  // X-Generator
    std::string date;       // POT-Creation-Date and PO-Revision-Date: "YYYY-MM-DD hh:mm+0000"
    bool isTemplate = false;
};

// Appends a catalogue to a string: the header entry when made, then each entry written.
class PoWriter {
public:
    PoWriter(const PoHeader& header, std::string* out);
    void Write(const ExchangeEntryView& entry);

private:
    bool isTemplate_;
    std::string* out_;
};

// Each entry read whole is visited in file order, read line by line: the
// file is never whole in memory. False when any problem was found.
bool ReadPo(std::istream& in, const std::function<void(const ExchangeEntry&)>& visit,
            std::vector<base::Diagnostic>* problems);

}  // namespace qvdict::exchange

#endif
