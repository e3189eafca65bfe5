#include "csv_records.h"

#include "comparison_marks.h"

bool ReadCsvRecords(const std::string& bytes, char separator, std::vector<CsvRecord>* records, CsvError* error) {
    const auto fail = [error](int line, const char* message) {
        *error = {line, message};
        return false;
    };
    std::size_t at = bytes.compare(0, kByteOrderMarkBytes, kByteOrderMark) == 0 ? kByteOrderMarkBytes : 0;
    int line = 1;
    while (at < bytes.size()) {
        CsvRecord record{line, {}};
        for (;;) {
            std::string field;
            if (at < bytes.size() && bytes[at] == '"') {
                const int opened = line;
                for (++at;; ++at) {
                    if (at >= bytes.size()) return fail(opened, "a quoted field is never closed");
                    if (bytes[at] == '"') {
                        if (at + 1 < bytes.size() && bytes[at + 1] == '"') {
                            field += '"';
                            ++at;
                            continue;
                        }
                        ++at;
                        break;
                    }
                    line += bytes[at] == '\n';
                    field += bytes[at];
                }
                if (at < bytes.size() && bytes[at] != separator && bytes[at] != '\r' && bytes[at] != '\n') {
                    return fail(line, "text after a quoted field's closing double quote");
                }
            } else {
                while (at < bytes.size() && bytes[at] != separator && bytes[at] != '\r' && bytes[at] != '\n') {
                    if (bytes[at] == '"') return fail(line, "a double quote inside a field that is not quoted");
                    field += bytes[at++];
                }
            }
            record.fields.push_back(std::move(field));
            if (at < bytes.size() && bytes[at] == separator) {
                ++at;
                continue;
            }
            break;
        }
        if (at < bytes.size() && bytes[at] == '\r') ++at;
        if (at < bytes.size()) {
            if (bytes[at] != '\n') return fail(line, "a CR that ends no line");
            ++at;
        }
        ++line;
        const bool blank = record.fields.size() == 1 && record.fields[0].empty();
        if (!blank) records->push_back(std::move(record));
    }
    return true;
}
