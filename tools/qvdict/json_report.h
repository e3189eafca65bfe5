// The tool's JSON reports (check, stats and doctor with --json), built with
// Debian's nlohmann-json. Objects keep their fields in the order they are set,
// the order the reports have always had.
#ifndef QORVAN_TOOLS_QVDICT_JSON_REPORT_H
#define QORVAN_TOOLS_QVDICT_JSON_REPORT_H

#include <nlohmann/json.hpp>

#include <ostream>

using JsonValue = nlohmann::ordered_json;

// The report and a line end. Bytes that are not UTF-8 (a file name, a
// message quoting a damaged line) come out as U+FFFD: the output is always
// valid JSON, and never throws for them.
void PrintJson(const JsonValue& report, std::ostream& out);

#endif
