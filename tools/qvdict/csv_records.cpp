#include "csv_records.h"

#include "comparison_marks.h"

bool ReadCsvRecords(const std::string& bytes, char separator, std::vector<CsvRecord>* records, std::string* error) {
    std::size_t at = bytes.compare(0, kByteOrderMarkBytes, kByteOrderMark) == 0 ? kByteOrderMarkBytes : 0;
    int line = 1;
    while (at < bytes.size()) {
        if (bytes[at] == '\n' || (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n')) {
            at += bytes[at] == '\r' ? 2 : 1;
            ++line;
            continue;
        }
        CsvRecord record{line, {}};
        for (;;) {
            std::string field;
            if (at < bytes.size() && bytes[at] == '"') {
                const int opened = line;
                for (++at;; ++at) {
                    if (at == bytes.size()) {
                        *error = "line " + std::to_string(opened) + ": a quoted field is never closed";
                        return false;
                    }
                    if (bytes[at] == '"') {
                        if (at + 1 < bytes.size() && bytes[at + 1] == '"') {
                            field += '"';
                            ++at;
                            continue;
                        }
                        ++at;
                        break;
                    }
                    if (bytes[at] == '\n') ++line;
                    field += bytes[at];
                }
                if (at < bytes.size() && bytes[at] != separator && bytes[at] != '\n' &&
                    bytes.compare(at, 2, "\r\n") != 0) {
                    *error = "line " + std::to_string(line) + ": text after a quoted field's closing quote";
                    return false;
                }
            } else {
                while (at < bytes.size() && bytes[at] != separator && bytes[at] != '\n' &&
                       bytes.compare(at, 2, "\r\n") != 0) {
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
        records->push_back(std::move(record));
        if (at < bytes.size()) {
            at += bytes[at] == '\r' ? 2 : 1;
            ++line;
        }
    }
    return true;
}
