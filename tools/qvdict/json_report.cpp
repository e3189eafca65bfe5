/*
 * Prints a report as JSON indented by two spaces, leaving non-ASCII characters unescaped.
 */
#include "json_report.h"

void PrintJson(const JsonValue& report, std::ostream& out) {
    out << report.dump(2, ' ', false, JsonValue::error_handler_t::replace) << "\n";
}
