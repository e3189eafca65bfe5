#include "csv_records.h"

#include <algorithm>
#include <istream>

#include "comparison_marks.h"
#include "piece_reading.h"

namespace {

// The records of bytes after any byte order mark, from line *line on; *line
// ends after them.
bool VisitRecords(std::string_view bytes, char separator, const std::function<void(const CsvRecord&)>& visit,
                  CsvError* error, int* lineAt) {
    int& line = *lineAt;
    const auto fail = [error](int line, const char* message) {
        *error = {line, message};
        return false;
    };
    // Where a field not quoted ends, or goes wrong.
    const auto endsPlainField = [separator](char c) { return c == separator || c == '\r' || c == '\n' || c == '"'; };
    std::size_t at = 0;
    CsvRecord record{line, {}};  // one, reused: its fields keep their room
    while (at < bytes.size()) {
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
                    if (quote == std::string_view::npos) return fail(opened, "a quoted field is never closed");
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
        if (at < bytes.size()) {
            if (bytes[at] != '\n') return fail(line, "a CR that ends no line");
            ++at;
        }
        ++line;
        const bool blank = record.fields.size() == 1 && record.fields[0].empty();
        if (!blank) visit(record);
    }
    return true;
}

std::string_view WithoutByteOrderMark(std::string_view bytes) {
    return bytes.substr(bytes.substr(0, kByteOrderMarkBytes) == kByteOrderMark ? kByteOrderMarkBytes : 0);
}

}  // namespace

bool VisitCsvRecords(std::string_view bytes, char separator, const std::function<void(const CsvRecord&)>& visit,
                     CsvError* error) {
    int line = 1;
    return VisitRecords(WithoutByteOrderMark(bytes), separator, visit, error, &line);
}

bool VisitCsvRecords(std::istream& in, char separator, const std::function<void(const CsvRecord&)>& visit,
                     CsvError* error) {
    std::string piece;  // begins with a record
    std::size_t scanned = 0, quotes = 0;  // bytes with no record's end in them, the double quotes among them
    int line = 1;
    for (bool atStart = true;;) {
        const bool last = !ReadPiece(in, &piece);
        if (in.bad()) return false;
        // A record ends at a line end outside double quotes: one with an even
        // number of them before it (a doubled one counts twice). The last one in the new bytes is looked for.
        quotes += std::size_t(std::count(piece.begin() + std::ptrdiff_t(scanned), piece.end(), '"'));
        std::size_t records = 0, before = quotes;
        for (std::size_t end = piece.size(); end > scanned;) {
            const std::size_t lineEnd = piece.rfind('\n', end - 1);
            if (lineEnd == std::string::npos || lineEnd < scanned) break;
            before -= std::size_t(std::count(piece.begin() + std::ptrdiff_t(lineEnd), piece.begin() + std::ptrdiff_t(end), '"'));
            if (before % 2 == 0) {
                records = lineEnd + 1;
                break;
            }
            end = lineEnd;
        }
        const std::size_t take = last ? piece.size() : records;
        std::string_view whole = std::string_view(piece).substr(0, take);
        if (atStart && take > 0) {
            whole = WithoutByteOrderMark(whole);
            atStart = false;
        }
        if (!VisitRecords(whole, separator, visit, error, &line)) return false;
        if (last) return true;
        piece.erase(0, take);
        scanned = piece.size();
        if (take > 0) quotes -= before;
    }
}

bool ReadCsvRecords(std::string_view bytes, char separator, std::vector<CsvRecord>* records, CsvError* error) {
    return VisitCsvRecords(bytes, separator, [records](const CsvRecord& record) { records->push_back(record); }, error);
}
