// A report printed as it is made reads byte for byte as the whole printed at once.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "base/json_report.h"

using namespace qvdict::base;

namespace {

// The value through the writer: containers down to depth opened and closed
// around their members, deeper ones given whole.
void Stream(JsonWriter* writer, const char* key, const JsonValue& value, int depth) {
    // At depth 0 a container goes through Value, which tests how a whole dump is set in at the
    // current indent; scalars go there at any depth.
    if (depth == 0 || !value.is_structured()) return writer->Value(key, value);
    if (value.is_object()) {
        writer->BeginObject(key);
        for (const auto& member : value.items()) Stream(writer, member.key().c_str(), member.value(), depth - 1);
    } else {
        writer->BeginArray(key);
        for (const JsonValue& element : value) Stream(writer, nullptr, element, depth - 1);
    }
    // Closes the container opened in either branch above, after its members have closed theirs.
    writer->End();
}

TEST(JsonWriter, WritesWhatPrintJsonPrints) {
    const JsonValue row = {{"file", "a.txt"}, {"pairs", 3}, {"lines", {{"translated", 1}, {"review", 0}}}};
    const struct {
        const char* name;
        JsonValue report;
    } kReports[] = {
        {"an empty object", JsonValue::object()},
        {"rows in arrays, empty ones among them",
         {{"files", {row, row}}, {"scripts", JsonValue::array()}, {"total", row}, {"image", nullptr}}},
        {"nested objects and arrays",
         {{"progress", {{"files", {row}}, {"scripts", {JsonValue::array(), JsonValue::object(), 1.5}}}}}},
        {"text that needs escapes or is not UTF-8",
         {{"line\nend \"quoted\"", {std::string("\xff\xfe bad"), "tab\there", "\xe6\x98\xa5"}}}},
    };
    for (const auto& report : kReports) {
        std::ostringstream whole;
        PrintJson(report.report, whole);
        // For the report with rows in arrays, depth 2 opens the report and "files" and gives each
        // row whole, depth 3 opens the rows, and depth 4 their "lines" too.
        for (int depth = 0; depth <= 4; ++depth) {
            std::ostringstream streamed;
            JsonWriter writer(streamed);
            // Stream at depth 0 would pass the whole report to Value with nothing open, and the
            // closing line end, which End writes, would be lacking. The outer object is therefore
            // opened by hand and its members given whole.
            if (depth == 0) {
                writer.BeginObject();
                for (const auto& member : report.report.items()) writer.Value(member.key().c_str(), member.value());
                writer.End();
            } else {
                Stream(&writer, nullptr, report.report, depth);
            }
            EXPECT_EQ(streamed.str(), whole.str()) << report.name << ", opened to depth " << depth;
        }
    }
}

}  // namespace
