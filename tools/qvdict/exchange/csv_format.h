// The CSV sheet export writes and import reads: what spreadsheets and
// translation platforms exchange.
//
// Written: UTF-8 with a byte order mark (so that Excel takes it as UTF-8),
// RFC 4180: CR LF after every record, every field in double quotes, a double
// quote inside a field doubled. The first record names the columns, as
// Weblate and translate-toolkit read them:
//
//   context,source,target,fuzzy,translator_comments,developer_comments,location
//
// fuzzy is "True" or "False"; comments of several lines are one field with LF
// between the lines; locations are separated by spaces.
//
// Read: the same, and what a spreadsheet saves instead: the columns in any
// order (source and target needed; without fuzzy or translator_comments,
// the entries say nothing of review marks or notes), ';' or a tab between
// fields when the header row says so, fields quoted or not, LF line ends,
// fuzzy as 1/0, x, yes/no, true/false in any case or empty.
#ifndef QORVAN_TOOLS_QVDICT_CSV_FORMAT_H
#define QORVAN_TOOLS_QVDICT_CSV_FORMAT_H

#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "exchange_entry.h"

namespace qvdict::exchange {

// Appends a sheet to a string: the column names when made, then each entry written.
class CsvWriter {
public:
    explicit CsvWriter(std::string* out);
    void Write(const ExchangeEntryView& entry);

private:
    std::string* out_;
};

// Each entry read whole is visited in file order, the sheet read from its
// start in pieces, each holding at least one whole record. False when any
// problem was found, each on the line its record begins on, or when the
// stream cannot be read (it is then bad). A sheet that breaks somewhere (a
// quote gone astray shifts every field after it) sets *broken: the entries
// visited before the break count for nothing, and *problems gains the break alone.
bool ReadCsv(std::istream& in, const std::function<void(const ExchangeEntry&)>& visit,
             std::vector<base::Diagnostic>* problems, bool* broken);

}  // namespace qvdict::exchange

#endif
