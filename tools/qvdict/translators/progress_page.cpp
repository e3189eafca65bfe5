/*
 * Writes translation progress as one HTML page, straight to the stream and in a single pass.
 * WriteProgressPage puts out the head and the colour legend, then three tables; for each, Table
 * opens the element and its header, Row adds the body, and the closing tag is left to
 * WriteProgressPage. Header and rows agree only because both walk the same two measures and
 * kAllShares in the same order, so a column added to one must be added to the other. Stream errors
 * are left for the caller to test.
 */
#include "progress_page.h"

#include <cstdio>

namespace qvdict::translators {

namespace {

// Double quotes are escaped too, so the result also fits inside a double-quoted attribute such as
// data-name; single quotes are not, so it must not go into a single-quoted one. UTF-8 passes
// through unchanged, as none of its multi-byte sequences contains these ASCII characters.
std::string Html(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// An empty whole gives 0.0% instead of a division by zero; 1 of 3 gives 33.3%. The text serves
// both as a CSS width and as a figure to read.
std::string Percent(long long part, long long whole) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f%%", whole > 0 ? 100.0 * double(part) / double(whole) : 0.0);
    return text;
}

// The share colours; the legend and the bars use the same classes.
const char kStyle[] =
    "body{font-family:sans-serif;margin:2em;color:#222}"
    "table{border-collapse:collapse;margin-bottom:2em}"
    "th,td{padding:.2em .6em;text-align:right;border-bottom:1px solid #ddd}"
    "th:first-child,td:first-child{text-align:left}"
    ".bar{display:flex;width:16em;height:1em;background:#eee;border:1px solid #bbb}"
    ".bar span{display:block;height:100%}"
    ".translated{background:#3a7}.review{background:#59d}.flagged{background:#e83}.untranslated{background:#ccc}"
    ".key{display:inline-block;width:1em;height:1em;vertical-align:middle;margin:0 .3em 0 1em}";

// Each width is rounded by itself, so three equal shares take 33.3% each and fill 99.9% of the
// bar.
void Bar(std::ostream& out, const long long* values, long long whole) {
    out << "<td><div class=\"bar\">";
    for (Share share : kAllShares) {
        const long long value = values[int(share)];
        if (value == 0) continue;
        out << "<span class=\"" << ShareName(share) << "\" style=\"width:" << Percent(value, whole) << "\" title=\""
            << ShareLabel(share) << ": " << value << "\"></span>";
    }
    out << "</div></td>";
}

void Row(std::ostream& out, const char* kind, const std::string& name, const ShareCounts& counts) {
    out << "<tr data-kind=\"" << kind << "\" data-name=\"" << Html(name) << "\"><td>"
        << Html(name.empty() && std::string(kind) == "script" ? "(before any script)" : name) << "</td>";
    for (const char* measure : {"lines", "characters"}) {
        // The first letter alone picks the counts, so a third measure would be taken for
        // characters.
        const bool lines = measure[0] == 'l';
        const long long* values = lines ? counts.lines : counts.characters;
        const long long whole = lines ? counts.Lines() : counts.Characters();
        Bar(out, values, whole);
        for (Share share : kAllShares) {
            out << "<td data-share=\"" << ShareName(share) << "\" data-measure=\"" << measure << "\">"
                << values[int(share)] << "</td>";
        }
        out << "<td>" << Percent(values[int(Share::kTranslated)], whole) << "</td>";
    }
    out << "</tr>\n";
}

void Table(std::ostream& out, const char* heading, const char* first) {
    out << "<h2>" << heading << "</h2>\n<table>\n<tr><th>" << first << "</th>";
    for (const char* measure : {"lines", "characters"}) {
        out << "<th>" << measure << "</th>";
        for (Share share : kAllShares) out << "<th>" << ShareLabel(share) << "</th>";
        out << "<th>done</th>";
    }
    out << "</tr>\n";
}

}  // namespace

void WriteProgressPage(std::ostream& out, const std::string& gameName, const folder::Corpus& corpus,
                       const Coverage& coverage) {
    out << "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
        << "<title>" << Html(gameName) << ": translation progress</title>\n<style>" << kStyle << "</style>\n"
        << "</head>\n<body>\n<h1>" << Html(gameName) << ": translation progress</h1>\n<p>";
    for (Share share : kAllShares) out << "<span class=\"key " << ShareName(share) << "\"></span>" << ShareLabel(share);
    out << "</p>\n";
    Table(out, "In all", "");
    Row(out, "total", "total", coverage.total);
    out << "</table>\n";
    Table(out, "Per script", "script");
    for (const auto& entry : coverage.scripts) Row(out, "script", entry.first, entry.second);
    out << "</table>\n";
    Table(out, "Per comparison file", "file");
    // Rows are matched to names by index, so coverage.files must be in the order of corpus.files.
    for (std::size_t i = 0; i < coverage.files.size(); ++i) Row(out, "file", corpus.files[i].relative, coverage.files[i]);
    out << "</table>\n</body>\n</html>\n";
}

}  // namespace qvdict::translators
