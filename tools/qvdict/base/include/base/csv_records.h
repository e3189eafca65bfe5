// CSV as RFC 4180 has it, read into records of fields: what spreadsheets and
// translation platforms save. A byte order mark at the start is skipped,
// records end in CR LF or LF, a field in double quotes may hold separators,
// line ends and doubled double quotes. Blank lines hold no record. The
// exchange sheet and the glossary both read through it.
#ifndef QORVAN_TOOLS_QVDICT_CSV_RECORDS_H
#define QORVAN_TOOLS_QVDICT_CSV_RECORDS_H

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostic.h"

namespace qvdict::base {

// One record as it is visited: its fields are seen in the bytes read where
// they hold the text as it is (no doubled double quote), and valid during
// the visit only.
struct CsvRecord {
    int line;  // where the record begins, from 1
    std::vector<std::string_view> fields;
};

// Each record visited in turn. False, with the line and what is wrong in
// *error, for a quoted field never closed, text after a closing quote, a
// double quote inside a field that is not quoted or a CR that ends no line;
// the records before it have been visited.
bool VisitCsvRecords(std::string_view bytes, char separator, const std::function<void(const CsvRecord&)>& visit,
                     Diagnostic* error);

// The same from a stream, read in pieces of whole records (a piece grows to
// hold the longest). False also when the stream fails (error then untouched).
bool VisitCsvRecords(std::istream& in, char separator, const std::function<void(const CsvRecord&)>& visit,
                     Diagnostic* error);

}  // namespace qvdict::base

#endif
