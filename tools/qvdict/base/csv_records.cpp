#include "base/csv_records.h"

#include <algorithm>
#include <deque>
#include <istream>

#include "comparison_marks.h"
#include "base/piece_reading.h"

namespace qvdict::base {

namespace {

// The records of bytes after any byte order mark, from line *line on; *line
// ends after them. Unless the bytes are the last, a record that reaches
// their end may go on past it: it is left for the next bytes, unvisited, and
// *done ends before it.
bool VisitRecords(std::string_view bytes, bool last, char separator,
                  const std::function<void(const CsvRecord&)>& visit, Diagnostic* error, int* lineAt,
                  std::size_t* done) {
    int& line = *lineAt;
    const auto fail = [error](int line, const char* message) {
        *error = LineProblem(line, message);
        return false;
    };
    // Where a field not quoted ends, or goes wrong.
    const auto endsPlainField = [separator](char c) { return c == separator || c == '\r' || c == '\n' || c == '"'; };
    std::size_t at = 0;
    CsvRecord record{line, {}};  // one, reused: its fields keep their room
    const auto cutShort = [&](std::size_t begin) {
        line = record.line;
        *done = begin;
        return true;
    };
    // The quoted fields that held doubled double quotes, unescaped, one room
    // per column; a deque, so that a column added leaves the others' text where it is.
    std::deque<std::string> unescaped;
    while (at < bytes.size()) {
        const std::size_t begin = at;
        record.line = line;
        record.fields.clear();
        // Each field goes in as a pointer and a size: a view made apart and
        // copied in would be read back whole from two halves just written, which stalls.
        for (;;) {
            if (at < bytes.size() && bytes[at] == '"') {
                const int opened = line;
                const std::size_t start = ++at;
                std::string* copy = nullptr;  // once a doubled double quote is met
                for (;;) {
                    const std::size_t quote = bytes.find('"', at);
                    const std::size_t until = quote == std::string_view::npos ? bytes.size() : quote;
                    line += int(std::count(bytes.begin() + at, bytes.begin() + until, '\n'));
                    if (quote == std::string_view::npos) {
                        if (!last) return cutShort(begin);
                        return fail(opened, "a quoted field is never closed");
                    }
                    const bool doubled = quote + 1 < bytes.size() && bytes[quote + 1] == '"';
                    if (doubled && copy == nullptr) {
                        while (unescaped.size() <= record.fields.size()) unescaped.emplace_back();
                        copy = &unescaped[record.fields.size()];
                        copy->clear();
                    }
                    if (copy != nullptr) copy->append(bytes.substr(at, quote + doubled - at));
                    at = quote + 1 + doubled;
                    if (doubled) continue;
                    if (copy != nullptr) {
                        record.fields.emplace_back(copy->data(), copy->size());
                    } else {
                        record.fields.emplace_back(bytes.data() + start, quote - start);
                    }
                    break;
                }
                if (at < bytes.size() && bytes[at] != separator && bytes[at] != '\r' && bytes[at] != '\n') {
                    return fail(line, "text after a quoted field's closing double quote");
                }
            } else {
                std::size_t end = at;
                while (end < bytes.size() && !endsPlainField(bytes[end])) ++end;
                record.fields.emplace_back(bytes.data() + at, end - at);
                at = end;
                if (at < bytes.size() && bytes[at] == '"') {
                    return fail(line, "a double quote inside a field that is not quoted");
                }
            }
            if (at < bytes.size() && bytes[at] == separator) {
                ++at;
                continue;
            }
            break;
        }
        if (at < bytes.size() && bytes[at] == '\r') ++at;
        if (at == bytes.size() && !last) return cutShort(begin);
        if (at < bytes.size()) {
            if (bytes[at] != '\n') return fail(line, "a CR that ends no line");
            ++at;
        }
        ++line;
        const bool blank = record.fields.size() == 1 && record.fields[0].empty();
        if (!blank) visit(record);
    }
    *done = at;
    return true;
}

std::string_view WithoutByteOrderMark(std::string_view bytes) {
    return bytes.substr(bytes.substr(0, kByteOrderMarkBytes) == kByteOrderMark ? kByteOrderMarkBytes : 0);
}

}  // namespace

bool VisitCsvRecords(std::string_view bytes, char separator, const std::function<void(const CsvRecord&)>& visit,
                     Diagnostic* error) {
    int line = 1;
    std::size_t done = 0;
    return VisitRecords(WithoutByteOrderMark(bytes), true, separator, visit, error, &line, &done);
}

bool VisitCsvRecords(std::istream& in, char separator, const std::function<void(const CsvRecord&)>& visit,
                     Diagnostic* error) {
    std::string piece;  // begins with a record
    int line = 1;
    for (bool atStart = true;;) {
        const bool last = !ReadPiece(in, &piece);
        if (in.bad()) return false;
        std::string_view whole = piece;
        // The mark is known to be whole once three bytes are in, or at the end.
        if (atStart && (whole.size() >= kByteOrderMarkBytes || last)) {
            const std::size_t mark = whole.size() - WithoutByteOrderMark(whole).size();
            piece.erase(0, mark);
            whole = piece;
            atStart = false;
        }
        std::size_t done = 0;
        if (!atStart && !VisitRecords(whole, last, separator, visit, error, &line, &done)) return false;
        if (last) return true;
        piece.erase(0, done);
    }
}

}  // namespace qvdict::base
