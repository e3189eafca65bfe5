/*
 * Prints JSON reports whole or piece by piece in one layout. The writer keeps a stack of open
 * containers: opening one pushes a level, each value or opening passes through Next for its
 * separator, and End pops, so every opening needs its End.
 */
#include "base/json_report.h"

#include <string>

namespace qvdict::base {

namespace {

constexpr int kIndent = 2;

std::string Dumped(const JsonValue& value, int indent) {
    return value.dump(indent, ' ', false, JsonValue::error_handler_t::replace);
}

}  // namespace

void PrintJson(const JsonValue& report, std::ostream& out) { out << Dumped(report, kIndent) << "\n"; }

void JsonWriter::Next(const char* key) {
    if (open_.empty()) return;
    out_ << (open_.back().empty ? "\n" : ",\n") << std::string(open_.size() * kIndent, ' ');
    open_.back().empty = false;
    // Dumping the key as a JSON string quotes and escapes it.
    if (key != nullptr) out_ << Dumped(JsonValue(key), -1) << ": ";
}

void JsonWriter::Open(const char* key, char bracket) {
    Next(key);
    out_ << bracket;
    open_.push_back({bracket == '{' ? '}' : ']', true});
}

void JsonWriter::Value(const char* key, const JsonValue& value) {
    Next(key);
    // A value laid out on its own, then set in at this depth.
    const std::string dumped = Dumped(value, kIndent), indent(open_.size() * kIndent, ' ');
    // Line ends inside strings are dumped escaped, so each '\n' found here is layout and can take
    // the extra indent.
    for (std::size_t at = 0, end; at < dumped.size(); at = end + 1) {
        end = dumped.find('\n', at);
        if (end == std::string::npos) end = dumped.size();
        if (at != 0) out_ << '\n' << indent;
        out_.write(dumped.data() + at, std::streamsize(end - at));
    }
}

void JsonWriter::End() {
    const Level level = open_.back();
    open_.pop_back();
    // An empty container closes right behind its bracket, as in "{}".
    if (!level.empty) out_ << '\n' << std::string(open_.size() * kIndent, ' ');
    out_ << level.close;
    if (open_.empty()) out_ << '\n';
}

}  // namespace qvdict::base
