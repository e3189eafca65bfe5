// export: the folder's translations as a PO catalogue, a template or a CSV sheet.
#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>

#include "csv_format.h"
#include "exchange_view.h"
#include "base/file_writing.h"
#include "po_format.h"
#include "product_version.h"
#include "base/command_status.h"
#include "exchange/exchange_commands.h"
#include "base/text_report.h"
#include "base/utf8_path.h"
#include "folder/folder_listing.h"

namespace qvdict::exchange {

namespace fs = std::filesystem;

namespace {

// Compares from the end of the name, lowering only the name's letters, so the ending must be given
// in lower case: "Sheet.CSV" ends with ".csv".
bool EndsWith(const std::string& name, const std::string& ending) {
    if (name.size() < ending.size()) return false;
    for (std::size_t i = 0; i < ending.size(); ++i) {
        // The cast keeps bytes above 0x7F, as UTF-8 names hold, from reaching tolower as negative
        // values, for which it is undefined.
        if (std::tolower(static_cast<unsigned char>(name[name.size() - ending.size() + i])) != ending[i]) return false;
    }
    return true;
}

// Leaves *format untouched when it returns false. The order of the tests is free, since a name
// ending in ".pot" does not end in ".po".
bool FormatOfName(const std::string& fileName, ExchangeFormat* format) {
    if (EndsWith(fileName, ".pot")) return *format = ExchangeFormat::kPot, true;
    if (EndsWith(fileName, ".po")) return *format = ExchangeFormat::kPo, true;
    if (EndsWith(fileName, ".csv")) return *format = ExchangeFormat::kCsv, true;
    return false;
}

}  // namespace

bool ExchangeFormatOf(const char* command, const std::string& file, const std::string* formatName,
                      ExchangeFormat* format, std::ostream& err) {
    // A given format name wins over the file's own ending. The dot put before it lets one test
    // serve both: "po" becomes ".po".
    if (formatName != nullptr ? FormatOfName("." + *formatName, format) : FormatOfName(file, format)) return true;
    err << "qvdict " << command << ": " << (formatName != nullptr ? "--format " + *formatName : file)
        << ": name a .po, .pot or .csv file, or give --format po, pot or csv\n";
    return false;
}

int ExportCommand(const std::string& gameDir, const std::string& outFile, const std::string* formatName,
                  std::ostream& out, std::ostream& err) {
    if (!base::RequireFolder(gameDir, err)) return base::kExitCannotRun;
    ExchangeFormat format;
    if (!ExchangeFormatOf("export", outFile, formatName, &format, err)) return base::kExitCannotRun;
    const std::string gameFile = folder::GameFileAt(base::PathOf(gameDir), base::PathOf(outFile));
    if (!gameFile.empty()) {
        err << "qvdict: " << outFile << " is " << gameFile << ", which export never replaces; choose another file\n";
        return base::kExitCannotRun;
    }
    FolderView view;
    if (!view.Read(base::PathOf(gameDir), err)) return base::kExitCannotRun;
    // Keys left out are told but stop nothing: the other entries are still exported and the exit
    // status does not change.
    for (const std::string& message : view.leftOut) err << message << "\n";
    PoHeader header;
    if (format != ExchangeFormat::kCsv) {
        // Made absolute so that "." yields the folder's real name. Normalizing "/games/qv/."
        // leaves "/games/qv/", whose filename is empty, so the parent step below is needed to
        // reach "qv".
        fs::path folder = fs::absolute(base::PathOf(gameDir)).lexically_normal();
        if (folder.filename().empty()) folder = folder.parent_path();
        header.project = base::Utf8Of(folder.filename());
        header.generator = std::string("qvdict ") + kProductVersion;
        header.isTemplate = format == ExchangeFormat::kPot;
        const std::time_t now = std::time(nullptr);
        char date[32];
        // gmtime gives UTC, which is why the offset can be fixed text. With a four-digit year the
        // result is 21 characters, well within the buffer.
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M+0000", std::gmtime(&now));
        header.date = date;
    }
    // Each entry goes straight from the folder's bytes into a piece of the
    // file, written whenever it is full: the file is never whole in memory.
    constexpr std::size_t kPieceBytes = 1 << 20;
    std::string piece;
    // The 64 KiB beyond the limit take the entry that crosses it, so the string seldom has to
    // grow.
    piece.reserve(kPieceBytes + 64 * 1024);
    // Just one of the two is filled, and whether csv holds a value picks the writer for each entry
    // below. Both write into piece, which is declared first and so outlives them.
    std::optional<PoWriter> po;
    std::optional<CsvWriter> csv;
    if (format == ExchangeFormat::kCsv) {
        csv.emplace(&piece);
    } else {
        po.emplace(header, &piece);
    }
    int fuzzy = 0, untranslated = 0;
    // Runs inside WriteFileThroughTemporary and fills the two counts by reference, so they mean
    // nothing before that call returns.
    const auto writeEntries = [&](const std::function<bool(const void*, std::size_t)>& put) {
        ExchangeEntryView entry;  // one, reused
        for (const KeyView& key : view.keys) {
            // The entry views text that lasts only until the next Describe, so it must be written
            // to piece within the same turn of the loop.
            view.Describe(key, &entry);
            // An entry without a translation counts as untranslated even when it is fuzzy, so no
            // entry is counted twice.
            if (entry.translation.empty()) {
                ++untranslated;
            } else {
                fuzzy += entry.fuzzy;
            }
            if (csv) {
                csv->Write(entry);
            } else {
                po->Write(entry);
            }
            if (piece.size() >= kPieceBytes) {
                if (!put(piece.data(), piece.size())) return;
                piece.clear();
            }
        }
        // The last piece, shorter than the limit, which the loop never puts itself.
        put(piece.data(), piece.size());
    };
    base::Diagnostic problem;
    if (!base::WriteFileThroughTemporary(base::PathOf(outFile), writeEntries, &problem)) {
        problem.place.file = outFile;
        err << "qvdict: " << base::TextOf(problem) << "\n";
        return base::kExitCannotRun;
    }
    const std::size_t entries = view.keys.size();
    out << "exported " << base::Counted(long(entries), "entry", "entries") << " to " << outFile;
    if (format == ExchangeFormat::kPot) {
        out << ", a template: every translation empty\n";
    } else {
        // What neither count took: 10 entries with 2 fuzzy and 3 untranslated leave 5 translated.
        const int translated = int(entries) - fuzzy - untranslated;
        out << ": " << translated << " translated, " << fuzzy << " fuzzy, " << untranslated << " untranslated\n";
    }
    return base::kExitClean;
}

}  // namespace qvdict::exchange
