/*
 * Walks CSV text once from start to end and hands each record that is not blank to a callback as
 * soon as its line is complete. Fields are views: they point into the caller's bytes, or into a
 * store of unescaped text when a field held doubled quotes. The record and that store are reused,
 * so what a callback receives holds only until the next record is read. The walk stops at the
 * first malformed place, when the records before it have already been visited.
 */
#include "csv_records.h"

#include <algorithm>
#include <deque>

#include "comparison_marks.h"

bool VisitCsvRecords(std::string_view bytes, char separator, const std::function<void(const CsvRecord&)>& visit,
                     CsvError* error) {
    const auto fail = [error](int line, const char* message) {
        *error = {line, message};
        return false;
    };
    // Where a field not quoted ends, or goes wrong.
    const auto endsPlainField = [separator](char c) { return c == separator || c == '\r' || c == '\n' || c == '"'; };
    std::size_t at = bytes.substr(0, kByteOrderMarkBytes) == kByteOrderMark ? kByteOrderMarkBytes : 0;
    int line = 1;
    CsvRecord record{line, at, {}};  // one, reused: its fields keep their room
    // The quoted fields that held doubled double quotes, unescaped, one room
    // per column; a deque, so that a column added leaves the others' text where it is.
    std::deque<std::string> unescaped;
    while (at < bytes.size()) {
        record.line = line;
        record.offset = at;
        record.fields.clear();
        for (;;) {
            std::string_view field;
            if (at < bytes.size() && bytes[at] == '"') {
                // Kept because an unclosed quote runs to the end of the text, and the useful line
                // to report is the one where it opened.
                const int opened = line;
                const std::size_t start = ++at;
                std::string* copy = nullptr;  // once a doubled double quote is met
                for (;;) {
                    const std::size_t quote = bytes.find('"', at);
                    if (quote == std::string_view::npos) return fail(opened, "a quoted field is never closed");
                    line += int(std::count(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(quote),
                                           '\n'));
                    const bool doubled = quote + 1 < bytes.size() && bytes[quote + 1] == '"';
                    if (doubled && copy == nullptr) {
                        while (unescaped.size() <= record.fields.size()) unescaped.emplace_back();
                        copy = &unescaped[record.fields.size()];
                        copy->clear();
                    }
                    // With a doubled quote, one of the two is copied along with the text before
                    // it. For "a""b" the first pass appends a" and the second b, giving a"b.
                    if (copy != nullptr) copy->append(bytes.substr(at, quote + doubled - at));
                    at = quote + 1 + doubled;
                    if (doubled) continue;
                    field = copy != nullptr ? std::string_view(*copy) : bytes.substr(start, quote - start);
                    break;
                }
                if (at < bytes.size() && bytes[at] != separator && bytes[at] != '\r' && bytes[at] != '\n') {
                    return fail(line, "text after a quoted field's closing double quote");
                }
            } else {
                std::size_t end = at;
                while (end < bytes.size() && !endsPlainField(bytes[end])) ++end;
                field = bytes.substr(at, end - at);
                at = end;
                if (at < bytes.size() && bytes[at] == '"') {
                    return fail(line, "a double quote inside a field that is not quoted");
                }
            }
            record.fields.push_back(field);
            if (at < bytes.size() && bytes[at] == separator) {
                ++at;
                continue;
            }
            break;
        }
        if (at < bytes.size() && bytes[at] == '\r') ++at;
        if (at < bytes.size()) {
            // A CR may stand before a LF or as the very last byte, so a line cut off just before
            // its LF still parses.
            if (bytes[at] != '\n') return fail(line, "a CR that ends no line");
            ++at;
        }
        ++line;
        // A lone pair of quotes also counts as blank, since only the field's text is looked at.
        const bool blank = record.fields.size() == 1 && record.fields[0].empty();
        if (!blank) visit(record);
    }
    return true;
}
