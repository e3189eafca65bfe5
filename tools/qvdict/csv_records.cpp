#include "csv_records.h"

#include <algorithm>
#include <istream>

#include "comparison_marks.h"
#include "piece_reading.h"

namespace {

// The records of bytes after any byte order mark, from line *line on; *line
// ends after them. Unless the bytes are the last, a record that reaches
// their end may go on past it: it is left for the next bytes, unvisited, and
// *done ends before it.
bool VisitRecords(std::string_view bytes, bool last, char separator,
                  const std::function<void(const CsvRecord&)>& visit, CsvError* error, int* lineAt,
                  std::size_t* done) {
    int& line = *lineAt;
    const auto fail = [error](int line, const char* message) {
        *error = {line, message};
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
    while (at < bytes.size()) {
        const std::size_t begin = at;
        record.line = line;
        std::size_t fields = 0;
        for (;; ++fields) {
            if (fields == record.fields.size()) record.fields.emplace_back();
            std::string& field = record.fields[fields];
            field.clear();
            if (at < bytes.size() && bytes[at] == '"') {
                const int opened = line;
                for (++at;;) {
                    // The run up to the next double quote goes in whole.
                    const std::size_t quote = bytes.find('"', at);
                    if (quote == std::string_view::npos) {
                        if (!last) return cutShort(begin);
                        return fail(opened, "a quoted field is never closed");
                    }
                    const std::string_view run = bytes.substr(at, quote - at);
                    line += int(std::count(run.begin(), run.end(), '\n'));
                    field.append(run);
                    at = quote + 1;
                    if (at < bytes.size() && bytes[at] == '"') {
                        field += '"';
                        ++at;
                        continue;
                    }
                    break;
                }
                if (at < bytes.size() && bytes[at] != separator && bytes[at] != '\r' && bytes[at] != '\n') {
                    return fail(line, "text after a quoted field's closing double quote");
                }
            } else {
                std::size_t end = at;
                while (end < bytes.size() && !endsPlainField(bytes[end])) ++end;
                field.append(bytes.substr(at, end - at));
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
        record.fields.resize(fields + 1);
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
                     CsvError* error) {
    int line = 1;
    std::size_t done = 0;
    return VisitRecords(WithoutByteOrderMark(bytes), true, separator, visit, error, &line, &done);
}

bool VisitCsvRecords(std::istream& in, char separator, const std::function<void(const CsvRecord&)>& visit,
                     CsvError* error) {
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

bool ReadCsvRecords(std::string_view bytes, char separator, std::vector<CsvRecord>* records, CsvError* error) {
    return VisitCsvRecords(bytes, separator, [records](const CsvRecord& record) { records->push_back(record); }, error);
}
