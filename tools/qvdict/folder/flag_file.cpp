/*
 * Reads the game folder's flag file into a list of flagged lines and answers whether a key is
 * flagged. ReadFlagFile takes the file as journal records and joins each to the comment line
 * directly above it; FlaggedKeys then indexes the finished list by whole key and by text alone. An
 * absent file is a success with no lines, while an unreadable or malformed one fails with a
 * problem.
 */
#include "folder/flag_file.h"

#include "context_signature.h"
#include "folder/folder_scan.h"
#include "line_flag.h"
#include "base/utf8_path.h"

namespace qvdict::folder {

namespace fs = std::filesystem;

namespace {

// Where each physical line begins.
std::vector<std::size_t> LineStarts(const std::string& bytes) {
    std::vector<std::size_t> starts = {0};
    for (std::size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1)) {
        starts.push_back(at + 1);
    }
    return starts;
}

// Physical line `number` (from 1), without its end.
std::string LineAt(const std::string& bytes, const std::vector<std::size_t>& starts, int number) {
    if (number < 1 || std::size_t(number) > starts.size()) return "";
    const std::size_t at = starts[std::size_t(number) - 1];
    // On a last line without a line feed, find gives npos; npos less the start is still at least
    // what remains, so substr takes the rest.
    std::string line = bytes.substr(at, bytes.find('\n', at) - at);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

bool ReadFlagFile(const fs::path& gameDir, FlagFile* flags, base::Diagnostic* problem) {
    const fs::path path = gameDir / kFlagFileName;
    *flags = FlagFile();
    std::error_code missing;
    if (!fs::exists(path, missing)) return true;
    const std::string shown = base::Utf8Of(path);
    std::string bytes;
    if (!base::ReadWholeFile(path, &bytes)) {
        *problem = base::LineProblem(0, "cannot read the flagged lines", shown);
        return false;
    }
    // A flag file saved otherwise than the game writes it (UTF-16 from an
    // editor, CR-only line ends) would read as no flags at all: refused.
    const std::vector<base::Diagnostic> faults = JournalFormatFaults(bytes, shown);
    if (!faults.empty()) {
        *problem = faults.front();
        return false;
    }
    flags->present = true;
    const std::vector<std::size_t> starts = LineStarts(bytes);
    for (JournalRecord& record : ReadJournalRecords(bytes)) {
        // The place comment stands directly above its record.
        std::string place = record.sourceLine > 1 ? LineAt(bytes, starts, record.sourceLine - 1) : "";
        std::string_view name;
        // The comment above may name a script instead of a place; such a line, or one without ";
        // ", leaves the place empty.
        place = place.compare(0, 2, "; ") == 0 && !ScriptCommentName(place + "\n", &name) ? place.substr(2) : "";
        flags->lines.push_back({std::move(record.key), std::move(record.translation), std::move(record.script),
                                std::move(place), record.sourceLine});
    }
    return true;
}

FlaggedKeys::FlaggedKeys(const FlagFile& flags) {
    for (const FlaggedLine& flag : flags.lines) {
        keys_.insert(flag.key);
        texts_.emplace(TextOfKey(flag.key));
    }
}

// A key that TextOfKey shortens must match a flagged key whole. A key it leaves as it is matches
// by text, so it is held even when the flagged key carried a signature after that text.
bool FlaggedKeys::Holds(std::string_view key) const {
    return TextOfKey(key).size() != key.size() ? keys_.find(key) != keys_.end() : texts_.find(key) != texts_.end();
}

}  // namespace qvdict::folder
