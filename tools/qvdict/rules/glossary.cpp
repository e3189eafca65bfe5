/*
 * Reads the team's glossary from CSV into terms with their accepted translations, and finds which
 * terms a text holds. ReadGlossary takes the bytes of the file and ParseGlossary turns them into
 * rows, then checks the encoding, then the header, then each row. Trouble found on the way is
 * added to the caller's problems: a bad encoding or header gives an empty glossary, a bad row
 * costs only itself.
 */
#include "rules/glossary.h"

#include <system_error>

#include "base/file_content.h"
#include "base/csv_records.h"
#include "dictionary_files.h"
#include "base/text_report.h"

namespace qvdict::rules {

namespace fs = std::filesystem;

namespace {

std::string Trimmed(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return "";
    return text.substr(begin, text.find_last_not_of(" \t") + 1 - begin);
}

// Gives -1 if no field has the name; names match exactly but for blanks around them, and the first
// of two wins.
int ColumnNamed(const std::vector<std::string>& header, const char* name) {
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (Trimmed(header[i]) == name) return int(i);
    }
    return -1;
}

}  // namespace

// A plain search of bytes, so a term also counts inside a longer word. The pointers lead into
// terms and hold only while the glossary lives and terms is unchanged. ParseGlossary lets no empty
// term in, which would be found in every text.
std::vector<const GlossaryTerm*> Glossary::TermsIn(std::string_view text) const {
    std::vector<const GlossaryTerm*> found;
    for (const GlossaryTerm& term : terms) {
        if (text.find(term.term) != std::string::npos) found.push_back(&term);
    }
    return found;
}

Glossary ParseGlossary(const std::string& bytes, std::vector<base::Diagnostic>* problems) {
    Glossary glossary;
    // A glossary is small: its rows are kept, and judged once it is known to be UTF-8.
    struct Row {
        int line;
        std::vector<std::string> fields;
    };
    std::vector<Row> records;
    base::Diagnostic error;
    // An error in the CSV does not end the parse: the rows visited before it are still used.
    if (!VisitCsvRecords(
            bytes, ',',
            [&records](const base::CsvRecord& record) {
                records.push_back({record.line, {record.fields.begin(), record.fields.end()}});
            },
            &error)) {
        problems->push_back(
            base::LineProblem(0, "line " + std::to_string(error.place.line) + ": " + error.message + "; the rows after it are not read"));
    }
    const std::size_t invalid = base::FirstInvalidUtf8(bytes);
    if (invalid != std::string::npos) {
        problems->push_back(base::LineProblem(0, "not UTF-8 (byte " + std::to_string(invalid) + "); save it as UTF-8"));
        return glossary;
    }
    if (records.empty()) return glossary;
    const std::vector<std::string>& header = records.front().fields;
    const int termColumn = ColumnNamed(header, "term"), translationColumn = ColumnNamed(header, "translation");
    const int noteColumn = ColumnNamed(header, "note");
    if (termColumn < 0 || translationColumn < 0) {
        problems->push_back(base::LineProblem(records.front().line, "the first row must name the columns term and translation"));
        return glossary;
    }
    for (std::size_t i = 1; i < records.size(); ++i) {
        const Row& record = records[i];
        // A row shorter than the header and a header without note (column -1) both read as empty.
        auto field = [&](int column) {
            return column >= 0 && std::size_t(column) < record.fields.size() ? Trimmed(record.fields[column]) : "";
        };
        GlossaryTerm term{field(termColumn), {}, field(noteColumn)};
        const std::string translations = field(translationColumn);
        // For "a|b" the pieces are bytes 0 to 1 and 2 to 3, then begin is 4, past the size 3, and
        // the loop ends. Blank pieces, as from "a||b" or a last '|', are dropped.
        for (std::size_t begin = 0; begin <= translations.size();) {
            std::size_t end = translations.find('|', begin);
            if (end == std::string::npos) end = translations.size();
            const std::string one = Trimmed(translations.substr(begin, end - begin));
            if (!one.empty()) term.translations.push_back(one);
            begin = end + 1;
        }
        if (term.term.empty() || term.translations.empty()) {
            problems->push_back(base::LineProblem(record.line, "a row needs a term and at least one translation; it is left out"));
            continue;
        }
        glossary.terms.push_back(std::move(term));
    }
    return glossary;
}

fs::path GlossaryPath(const fs::path& gameDir) { return gameDir / kComparisonFolder / kGlossaryFileName; }

Glossary ReadGlossary(const fs::path& gameDir, std::vector<base::Diagnostic>* problems) {
    const fs::path path = GlossaryPath(gameDir);
    std::error_code error;
    if (!fs::exists(path, error)) return {};
    std::string bytes;
    if (!base::ReadWholeFile(path, &bytes)) {
        problems->push_back(base::LineProblem(0, "cannot be read; no glossary term is checked"));
        return {};
    }
    return ParseGlossary(bytes, problems);
}

}  // namespace qvdict::rules
