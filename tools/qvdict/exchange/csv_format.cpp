/*
 * Writes exchange entries to a string as CSV one at a time, and reads a sheet from a stream,
 * handing each entry to a callback without holding them all. Reading goes over the first line
 * twice: once to find the delimiter, then again from the stream's start, when it becomes the map
 * from kColumns to the sheet's own columns. Both directions depend on the order of kColumns, since
 * Write emits fields in that order and ReadCsv asks for them by position. Problems in single
 * records let reading go on, while a break in the CSV itself replaces them all.
 */
#include "csv_format.h"

#include <algorithm>
#include <istream>

#include "base/csv_records.h"
#include "base/text_report.h"

namespace qvdict::exchange {

namespace {

const char* const kColumns[] = {"context", "source", "target", "fuzzy", "translator_comments", "developer_comments",
                                "location"};

// A field's text, its double quotes doubled; the caller writes the quotes around it.
void AppendEscaped(std::string_view text, std::string* out) {
    // Copies the runs between quotes whole. For a"b it appends a, then two quotes, then b; a quote
    // at the very end leaves nothing to copy and the loop stops.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t quote = std::min(text.find('"', at), text.size());
        out->append(text.substr(at, quote - at));
        if (quote == text.size()) break;
        *out += "\"\"";
        at = quote + 1;
    }
}

void AppendField(std::string_view text, std::string* out) {
    *out += '"';
    AppendEscaped(text, out);
    *out += '"';
}

// Escapes each line straight into the output between one pair of quotes, so no joined string is
// built first.
void AppendJoined(const std::vector<std::string_view>& lines, char separator, std::string* out) {
    *out += '"';
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i != 0) *out += separator;
        AppendEscaped(lines[i], out);
    }
    *out += '"';
}

// The lines of a notes field into *notes (their room kept from entry to
// entry), each without the spaces around it, blank ones left out.
void SplitNotes(std::string_view text, std::vector<std::string>* notes) {
    std::size_t kept = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view note = text.substr(start, end - start);
        // For a note of blanks alone npos + 1 wraps to 0 and the whole note is removed. The next
        // line then needs its min, because npos is more than remove_prefix may take.
        note.remove_suffix(note.size() - (note.find_last_not_of(" \t\r") + 1));
        note.remove_prefix(std::min(note.find_first_not_of(" \t"), note.size()));
        if (!note.empty()) {
            if (kept == notes->size()) notes->emplace_back();
            (*notes)[kept++].assign(note);
        }
        start = end + 1;
    }
    // Cuts off notes left from the entry before: after three notes, a field with one keeps the
    // first string and drops the other two.
    notes->resize(kept);
}

// Visits the sheet's records; false after a problem on the line where it is.
bool VisitRecords(std::string_view bytes, char delimiter, const std::function<void(const base::CsvRecord&)>& visit,
                  std::vector<base::Diagnostic>* problems) {
    base::Diagnostic error;
    if (VisitCsvRecords(bytes, delimiter, visit, &error)) return true;
    problems->push_back(base::LineProblem(error.place.line, "syntax error: " + error.message));
    return false;
}

// The same from the stream's start; false also when it cannot be read
// there, the stream then bad.
bool VisitRecords(std::istream& in, char delimiter, const std::function<void(const base::CsvRecord&)>& visit,
                  std::vector<base::Diagnostic>* problems) {
    // The getline that read the header may have met the end of the stream, and a stream still
    // marked as failed would refuse to seek.
    in.clear();
    if (!in.seekg(0)) {
        in.setstate(std::ios::badbit);
        return false;
    }
    base::Diagnostic error;
    if (VisitCsvRecords(in, delimiter, visit, &error)) return true;
    // A failed read is not a fault of the sheet, so no problem is added; the caller learns of it
    // from the stream's bad state.
    if (!in.bad()) problems->push_back(base::LineProblem(error.place.line, "syntax error: " + error.message));
    return false;
}

// The delimiter under which the first line names both source and target.
char DelimiterOf(std::string_view bytes) {
    const std::string first = base::AsciiLower(std::string(bytes.substr(0, bytes.find('\n'))));
    for (const char delimiter : {',', ';', '\t'}) {
        bool named = false;
        std::vector<base::Diagnostic> ignored;
        // Under a wrong delimiter the header is either one long field, as source;target is with a
        // comma, or a syntax error, as "source";"target" is. Either way named stays false and the
        // next delimiter is tried.
        VisitRecords(first, delimiter, [&](const base::CsvRecord& record) {
            const auto has = [&](const char* name) {
                return std::find(record.fields.begin(), record.fields.end(), name) != record.fields.end();
            };
            named = named || (has("source") && has("target"));
        }, &ignored);
        if (named) return delimiter;
    }
    return '\0';
}

// The result says whether the word was understood; the meaning goes to *fuzzy, which an unknown
// word leaves unchanged. Empty text counts as no, so a sheet without the column passes.
bool ParseFuzzy(std::string_view value, bool* fuzzy) {
    static constexpr std::string_view kYes[] = {"1", "x", "true", "yes", "fuzzy"};
    static constexpr std::string_view kNo[] = {"", "0", "false", "no"};
    // No word read is longer than five letters: a longer value is none of them.
    char lower[5];
    if (value.size() > sizeof lower) return false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        lower[i] = value[i] >= 'A' && value[i] <= 'Z' ? char(value[i] - 'A' + 'a') : value[i];
    }
    const std::string_view v(lower, value.size());
    for (const std::string_view yes : kYes) {
        if (v == yes) return *fuzzy = true;
    }
    for (const std::string_view no : kNo) {
        if (v == no) {
            *fuzzy = false;
            return true;
        }
    }
    return false;
}

}  // namespace

// The byte order mark and the header go out at once, so the string should be empty here for the
// mark to stand first. Only the pointer is kept: the string must outlive the writer.
CsvWriter::CsvWriter(std::string* out) : out_(out) {
    *out += "\xEF\xBB\xBF";
    for (std::size_t i = 0; i < std::size(kColumns); ++i) {
        if (i != 0) *out += ',';
        AppendField(kColumns[i], out);
    }
    *out += "\r\n";
}

void CsvWriter::Write(const ExchangeEntryView& entry) {
    std::string& out = *out_;
    for (const std::string_view field : {entry.context, entry.source, entry.translation}) {
        AppendField(field, &out);
        out += ',';
    }
    out += entry.fuzzy ? "\"True\"," : "\"False\",";
    AppendJoined(entry.translatorComments, '\n', &out);
    out += ',';
    AppendJoined(entry.developerComments, '\n', &out);
    // Locations become one field such as "a.txt:12 b.txt:3". Only the file name can hold a quote,
    // so only it is escaped.
    out += ",\"";
    for (std::size_t i = 0; i < entry.locations.size(); ++i) {
        if (i != 0) out += ' ';
        AppendEscaped(entry.locations[i].file, &out);
        out += ':';
        out += std::to_string(entry.locations[i].line);
    }
    out += "\"\r\n";
}

bool ReadCsv(std::istream& in, const std::function<void(const ExchangeEntry&)>& visit,
             std::vector<base::Diagnostic>* problems, bool* broken) {
    *broken = false;
    // The list may already hold problems from elsewhere; this count tells which ones belong to
    // this sheet.
    const std::size_t before = problems->size();
    std::string firstLine;
    std::getline(in, firstLine);
    if (in.bad()) return false;
    const char delimiter = DelimiterOf(firstLine);
    if (delimiter == '\0') {
        problems->push_back(base::LineProblem(1, "the first line does not name the columns source and target (and context, fuzzy, "
                                "translator_comments as the export writes them)"));
        return false;
    }
    std::vector<int> column;
    ExchangeEntry entry;  // one, reused: its strings keep their room
    // Holds the syntax error apart from the problems of single records, so that it can take their
    // place if the sheet breaks.
    std::vector<base::Diagnostic> broke;
    const bool whole = VisitRecords(in, delimiter, [&](const base::CsvRecord& record) {
        // The map gets one place per name in kColumns and so is never empty after the header. For
        // the header source,target it is -1, 0, 1 and then -1 four times.
        if (column.empty()) {  // the first record names the columns
            column.assign(std::size(kColumns), -1);
            for (std::size_t i = 0; i < record.fields.size(); ++i) {
                std::string name = base::AsciiLower(std::string(record.fields[i]));
                name.erase(name.find_last_not_of(" \t") + 1);
                name.erase(0, name.find_first_not_of(" \t"));
                for (std::size_t c = 0; c < std::size(kColumns); ++c) {
                    // The first of two columns with the same name wins.
                    if (name == kColumns[c] && column[c] < 0) column[c] = int(i);
                }
            }
            return;
        }
        const auto field = [&](std::size_t c) {
            const int index = column[c];
            return index >= 0 && std::size_t(index) < record.fields.size() ? record.fields[std::size_t(index)]
                                                                            : std::string_view();
        };
        entry.line = record.line;
        entry.context = field(0);
        entry.source = field(1);
        entry.translation = field(2);
        // These flags tell a column that is absent from one that is merely empty, since field
        // gives empty text for both.
        entry.fuzzyGiven = column[3] >= 0;
        entry.notesGiven = column[4] >= 0;
        entry.contextGiven = column[0] >= 0;
        if (!ParseFuzzy(field(3), &entry.fuzzy)) {
            problems->push_back(base::LineProblem(record.line, "fuzzy is \"" + std::string(field(3)) +
                                                  "\": expected True or False (or 1 or 0, yes or no, empty)"));
            // Only this record is skipped; later ones are still visited, though the result will be
            // false.
            return;
        }
        SplitNotes(field(4), &entry.translatorComments);
        // The entry is overwritten by the next record, so a visitor that wants to keep it must
        // copy it.
        visit(entry);
    }, &broke);
    if (!whole) {
        *broken = true;
        // After a break, complaints about earlier records may only be its effects, so those added
        // by this call are removed and the break is reported alone.
        problems->erase(problems->begin() + std::ptrdiff_t(before), problems->end());
        problems->insert(problems->end(), broke.begin(), broke.end());
        return false;
    }
    return problems->size() == before;
}

}  // namespace qvdict::exchange
