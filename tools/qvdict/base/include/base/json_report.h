// The tool's JSON reports (check, stats and doctor with --json), built with
// Debian's nlohmann-json. Objects keep their fields in the order they are set,
// the order the reports have always had.
#ifndef QORVAN_TOOLS_QVDICT_JSON_REPORT_H
#define QORVAN_TOOLS_QVDICT_JSON_REPORT_H

#include <nlohmann/json.hpp>

#include <ostream>
#include <vector>

namespace qvdict::base {

using JsonValue = nlohmann::ordered_json;

// The report and a line end. Bytes that are not UTF-8 (a file name, a
// message quoting a damaged line) come out as U+FFFD: the output is always
// valid JSON, and never throws for them.
void PrintJson(const JsonValue& report, std::ostream& out);

// The same report printed as it is made, for one whose rows are too many to
// hold at once: objects and arrays opened and closed around values (each
// under its key in an object, none in an array), laid out byte for byte as
// PrintJson lays out the whole.
class JsonWriter {
public:
    explicit JsonWriter(std::ostream& out) : out_(out) {}
    void BeginObject(const char* key = nullptr) { Open(key, '{'); }
    void BeginArray(const char* key = nullptr) { Open(key, '['); }
    void Value(const char* key, const JsonValue& value);
    void Value(const JsonValue& value) { Value(nullptr, value); }
    // Closes the innermost; the outermost ends with a line end.
    void End();

private:
    void Open(const char* key, char bracket);
    // Before a member or element: its separator, line and indent, and its key.
    void Next(const char* key);

    std::ostream& out_;
    struct Level {
        char close;
        bool empty;
    };
    std::vector<Level> open_;
};

}  // namespace qvdict::base

#endif
