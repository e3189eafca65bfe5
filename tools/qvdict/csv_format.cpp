/*
 * Turns a list of exchange entries into a CSV sheet held in one string, and such a sheet back into
 * entries. Reading tries the delimiters on the header line alone, then parses the whole sheet,
 * maps the header's names to places in kColumns, and builds an entry from each later record. Both
 * directions lean on the order of kColumns: the positions 0 to 6 that reading asks for, and the
 * order in which writing lists an entry's fields, are places in that array. Problems are appended
 * to the caller's list, and reading succeeds only if that list did not grow.
 */
#include "csv_format.h"

#include <algorithm>

#include "csv_records.h"
#include "text_report.h"

namespace {

const char* const kColumns[] = {"context", "source", "target", "fuzzy", "translator_comments", "developer_comments",
                                "location"};

// Quotes a field whether it needs it or not, so separators and line breaks inside need no check:
// a"b comes out as "a""b".
void AppendField(const std::string& text, std::string* out) {
    *out += '"';
    for (const char c : text) {
        if (c == '"') *out += '"';
        *out += c;
    }
    *out += '"';
}

std::string Joined(const std::vector<std::string>& lines, const char* separator) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : separator) + lines[i];
    return text;
}

// Parts are trimmed and empty ones dropped, so blank text gives an empty list. With LF as the
// separator, " a \r\n\n b" gives "a" and "b".
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        // For a part of blanks alone the search gives npos, and npos + 1 wraps to 0, so this
        // erases the whole part.
        part.erase(part.find_last_not_of(" \t\r") + 1);
        part.erase(0, part.find_first_not_of(" \t"));
        if (!part.empty()) parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

// The sheet's records; false after a problem on the line where it is.
bool ReadRecords(const std::string& bytes, char delimiter, std::vector<CsvRecord>* records,
                 std::vector<ExchangeProblem>* problems) {
    CsvError error;
    if (ReadCsvRecords(bytes, delimiter, records, &error)) return true;
    problems->push_back({error.line, "syntax error: " + error.message});
    return false;
}

// The delimiter under which the first line names both source and target.
char DelimiterOf(const std::string& bytes) {
    const std::string first = AsciiLower(bytes.substr(0, bytes.find('\n')));
    for (const char delimiter : {',', ';', '\t'}) {
        std::vector<CsvRecord> records;
        std::vector<ExchangeProblem> ignored;
        // A wrong delimiter can make the header a syntax error, which here only means trying the
        // next one, so the problem goes to a list that is thrown away.
        ReadRecords(first, delimiter, &records, &ignored);
        if (records.empty()) continue;
        const auto& names = records[0].fields;
        const auto has = [&](const char* name) {
            return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n == name; });
        };
        if (has("source") && has("target")) return delimiter;
    }
    return '\0';
}

// The result says whether the word was understood, and *fuzzy what it means. An unknown word
// leaves *fuzzy as it was.
bool ParseFuzzy(const std::string& value, bool* fuzzy) {
    const std::string v = AsciiLower(value);
    static const char* const kYes[] = {"1", "x", "true", "yes", "fuzzy"};
    static const char* const kNo[] = {"", "0", "false", "no"};
    for (const char* yes : kYes) {
        if (v == yes) return *fuzzy = true;
    }
    for (const char* no : kNo) {
        if (v == no) {
            *fuzzy = false;
            return true;
        }
    }
    return false;
}

}  // namespace

std::string WriteCsv(const std::vector<ExchangeEntry>& entries) {
    std::string out = "\xEF\xBB\xBF";
    for (std::size_t i = 0; i < std::size(kColumns); ++i) {
        if (i != 0) out += ',';
        AppendField(kColumns[i], &out);
    }
    out += "\r\n";
    for (const ExchangeEntry& entry : entries) {
        const std::string fields[] = {entry.context,
                                      entry.source,
                                      entry.translation,
                                      entry.fuzzy ? "True" : "False",
                                      Joined(entry.translatorComments, "\n"),
                                      Joined(entry.developerComments, "\n"),
                                      Joined(entry.locations, " ")};
        for (std::size_t i = 0; i < std::size(fields); ++i) {
            if (i != 0) out += ',';
            AppendField(fields[i], &out);
        }
        out += "\r\n";
    }
    return out;
}

bool ReadCsv(const std::string& bytes, std::vector<ExchangeEntry>* entries, std::vector<ExchangeProblem>* problems) {
    const std::size_t before = problems->size();
    const char delimiter = DelimiterOf(bytes);
    if (delimiter == '\0') {
        problems->push_back({1, "the first line does not name the columns source and target (and context, fuzzy, "
                                "translator_comments as the export writes them)"});
        return false;
    }
    std::vector<CsvRecord> records;
    if (!ReadRecords(bytes, delimiter, &records, problems)) return false;
    // -1 marks a column the header does not name.
    std::vector<int> column(std::size(kColumns), -1);
    for (std::size_t i = 0; i < records[0].fields.size(); ++i) {
        std::string name = AsciiLower(records[0].fields[i]);
        name.erase(name.find_last_not_of(" \t") + 1);
        name.erase(0, name.find_first_not_of(" \t"));
        for (std::size_t c = 0; c < std::size(kColumns); ++c) {
            // When a name appears twice, the first column keeps it.
            if (name == kColumns[c] && column[c] < 0) column[c] = int(i);
        }
    }
    for (std::size_t r = 1; r < records.size(); ++r) {
        const CsvRecord& record = records[r];
        const auto field = [&](std::size_t c) -> std::string {
            const int index = column[c];
            // An absent column and a record too short to reach it both read as empty text, which
            // ParseFuzzy takes as not fuzzy.
            return index >= 0 && std::size_t(index) < record.fields.size() ? record.fields[std::size_t(index)] : "";
        };
        ExchangeEntry entry;
        entry.line = record.line;
        entry.context = field(0);
        entry.source = field(1);
        entry.translation = field(2);
        entry.fuzzyGiven = column[3] >= 0;
        entry.notesGiven = column[4] >= 0;
        if (!ParseFuzzy(field(3), &entry.fuzzy)) {
            problems->push_back({record.line, "fuzzy is \"" + field(3) + "\": expected True or False (or 1 or 0, "
                                              "yes or no, empty)"});
            // The bad record is left out but reading goes on, so one run reports each such line,
            // and the entries around it are still appended although the result is false.
            continue;
        }
        entry.translatorComments = Split(field(4), '\n');
        entry.developerComments = Split(field(5), '\n');
        entry.locations = Split(field(6), ' ');
        entries->push_back(std::move(entry));
    }
    return problems->size() == before;
}
