// export: the folder's translations as a PO catalogue, a template or a CSV sheet.
#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>

#include "csv_format.h"
#include "exchange_view.h"
#include "game_files.h"
#include "po_format.h"
#include "product_version.h"
#include "qvdict.h"
#include "text_report.h"

namespace fs = std::filesystem;

namespace {

// Lowers the tail of name letter by letter but takes ending as it stands, so ending must be given
// in lower case: "Dict.PO" ends with ".po". A name shorter than the ending does not match.
bool EndsWith(const std::string& name, const std::string& ending) {
    if (name.size() < ending.size()) return false;
    for (std::size_t i = 0; i < ending.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(name[name.size() - ending.size() + i])) != ending[i]) return false;
    }
    return true;
}

}  // namespace

// *format is written only together with a true result: the comma in each return assigns first,
// then yields true. ".pot" does not end in ".po", so the order of the tests does not matter.
bool FormatOfName(const std::string& fileName, ExchangeFormat* format) {
    if (EndsWith(fileName, ".pot")) return *format = ExchangeFormat::kPot, true;
    if (EndsWith(fileName, ".po")) return *format = ExchangeFormat::kPo, true;
    if (EndsWith(fileName, ".csv")) return *format = ExchangeFormat::kCsv, true;
    return false;
}

// The dot turns an option such as "csv" into ".csv", so that options and file names share one
// test.
bool FormatOfOption(const std::string& value, ExchangeFormat* format) { return FormatOfName("." + value, format); }

int ExportCommand(const std::string& gameDir, const std::string& outFile, const std::string* formatName,
                  std::ostream& out, std::ostream& err) {
    if (!RequireFolder(gameDir, err)) return kExitCannotRun;
    ExchangeFormat format;
    // A format given by option decides alone: when it is not known, the name of outFile is not
    // tried instead.
    if (formatName != nullptr ? !FormatOfOption(*formatName, &format) : !FormatOfName(outFile, &format)) {
        err << "qvdict export: " << (formatName != nullptr ? "--format " + *formatName : outFile)
            << ": name a .po, .pot or .csv file, or give --format po, pot or csv\n";
        return kExitCannotRun;
    }
    FolderView view;
    std::string why;
    if (!ReadFolderView(gameDir, &view, &why)) {
        err << "qvdict: " << why << "\n";
        return kExitCannotRun;
    }
    // Keys left out are told on err, but neither stop the export nor change its exit code.
    for (const std::string& message : view.leftOut) err << message << "\n";
    std::vector<ExchangeEntry> entries;
    entries.reserve(view.keys.size());
    int fuzzy = 0, untranslated = 0;
    for (KeyView& key : view.keys) {
        // An untranslated entry is not counted as fuzzy, so the counts do not overlap: 10 entries
        // with 2 untranslated and 3 fuzzy leave 5 translated.
        if (key.entry.translation.empty()) {
            ++untranslated;
        } else {
            fuzzy += key.entry.fuzzy;
        }
        entries.push_back(std::move(key.entry));  // the view is done with
    }
    std::string text;
    if (format == ExchangeFormat::kCsv) {
        text = WriteCsv(entries);
    } else {
        PoHeader header;
        fs::path folder = fs::absolute(gameDir).lexically_normal();
        // A path ending in a separator has an empty filename: "games/demo/" needs the step to
        // "games/demo" to give the project name "demo".
        if (folder.filename().empty()) folder = folder.parent_path();
        header.project = folder.filename().u8string();
        header.generator = std::string("qvdict ") + kProductVersion;
        header.isTemplate = format == ExchangeFormat::kPot;
        const std::time_t now = std::time(nullptr);
        char date[32];
        // The fixed +0000 holds because gmtime gives UTC.
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M+0000", std::gmtime(&now));
        header.date = date;
        text = WritePo(header, entries);
    }
    // The summary goes to out only once the file is written.
    if (!WriteFileThroughTemporary(outFile, FileBytes(text.begin(), text.end()), &why)) {
        err << "qvdict: " << outFile << ": " << why << "\n";
        return kExitCannotRun;
    }
    out << "exported " << Counted(long(entries.size()), "entry", "entries") << " to " << outFile;
    if (format == ExchangeFormat::kPot) {
        out << ", a template: every translation empty\n";
    } else {
        const int translated = int(entries.size()) - fuzzy - untranslated;
        out << ": " << translated << " translated, " << fuzzy << " fuzzy, " << untranslated << " untranslated\n";
    }
    return kExitClean;
}
