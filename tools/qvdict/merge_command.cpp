// merge: the pairs translators filled in, from journals into a comparison file.
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

#include "comparison_text.h"
#include "folder_scan.h"
#include "game_files.h"
#include "qvdict.h"
#include "text_report.h"

namespace fs = std::filesystem;

namespace {

// Asks the file system first, which sees through links and different spellings but needs the files
// to exist. Otherwise the absolute, normalized paths are compared as text, so a target not created
// yet still matches: "a/../new.txt" equals "new.txt".
bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    if (fs::equivalent(a, b, error)) return true;
    return fs::absolute(a, error).lexically_normal() == fs::absolute(b, error).lexically_normal();
}

// Where each source already has a translation: the target and the other
// comparison files beside it.
std::map<std::string, std::string> TranslatedSources(const fs::path& into, const std::vector<std::string>& journals) {
    std::map<std::string, std::string> where;
    // A bare name such as "new.txt" has no parent path, so the current folder stands in for it.
    const fs::path folder = into.has_parent_path() ? into.parent_path() : fs::path(".");
    for (const ComparisonFile& file : ListTextFiles(folder, folder.string())) {
        bool isJournal = false;
        // A journal may lie in the same folder. If its own filled records counted here, the merge
        // would skip them as already translated.
        for (const std::string& journal : journals) isJournal |= SameFile(file.path, journal);
        std::string bytes;
        if (isJournal || !ReadWhole(file.path, &bytes)) continue;
        for (const JournalRecord& record : ReadJournalRecords(bytes)) {
            // emplace keeps the first place found for a key; later files with the same key don't
            // change it.
            if (record.filled) where.emplace(record.key, file.relative + ":" + std::to_string(record.sourceLine));
        }
    }
    return where;
}

// The last script comment in the text, so a merge names a script only when it changes.
std::string LastScript(const std::string& bytes) {
    std::string script;
    ReadComparisonBytes(bytes, [&](const LineEvent& event) {
        std::string name;
        if (event.offset == 0 && ScriptCommentName(*event.physical, &name)) script = name;
    });
    return script;
}

}  // namespace

// The result is built in memory and written once after the last journal, so a journal that cannot
// be read ends the merge with the target untouched.
int MergeCommand(const std::vector<std::string>& journals, const std::string& into, std::ostream& out,
                 std::ostream& err) {
    for (const std::string& journal : journals) {
        if (SameFile(journal, into)) {
            err << "qvdict: " << journal << ": a journal is never rewritten; merge --into another file\n";
            return kExitCannotRun;
        }
    }
    std::string target;
    std::error_code error;
    const bool exists = fs::exists(into, error);
    if (exists && !ReadWhole(into, &target)) {
        err << "qvdict: " << into << ": cannot read the file\n";
        return kExitCannotRun;
    }
    std::map<std::string, std::string> translated = TranslatedSources(into, journals);
    // Keys the folder scan already found keep their place; this adds the target's own filled
    // records that are not in the map yet.
    for (const JournalRecord& record : ReadJournalRecords(target)) {
        if (record.filled) translated.emplace(record.key, into + ":" + std::to_string(record.sourceLine));
    }
    std::string script = LastScript(target);
    std::string added;
    int merged = 0, skipped = 0, unfilled = 0;
    for (const std::string& journal : journals) {
        std::string bytes;
        if (!ReadWhole(journal, &bytes)) {
            err << "qvdict: " << journal << ": cannot read the journal\n";
            return kExitCannotRun;
        }
        for (const JournalRecord& record : ReadJournalRecords(bytes)) {
            if (!record.filled) {
                ++unfilled;
                continue;
            }
            const std::string place = journal + ":" + std::to_string(record.sourceLine);
            const auto it = translated.find(record.key);
            if (it != translated.end()) {
                out << place << ": already translated at " << it->second << "; skipped\n";
                ++skipped;
                continue;
            }
            // Entered at once, so a repeat of the key later in this journal or in the next one is
            // skipped and reported against this place. The first journal given wins.
            translated.emplace(record.key, place);
            if (!record.script.empty() && record.script != script) {
                script = record.script;
                added += "; " + script + "\r\n\r\n";
            }
            // Numbering starts at 0000 for this merge and doesn't continue the target's. The
            // remainder keeps it to four digits: pair 10001 is 0000 again.
            char counter[16];
            std::snprintf(counter, sizeof counter, "%04d", merged % 10000);
            added += std::string(kSourceMark) + counter + kSourceMark + record.key + "\r\n" + kTranslationMark +
                     counter + kTranslationMark + record.translation + "\r\n\r\n";
            ++merged;
        }
    }
    // With nothing to add, the target is neither rewritten nor created.
    if (merged > 0) {
        if (!exists) target = kByteOrderMark;
        // Ends an unfinished last line, or the first addition would be joined to it. After a lone
        // byte order mark no line end is put in.
        if (!target.empty() && target.back() != '\n' && target != kByteOrderMark) target += "\r\n";
        const std::string bytes = target + added;
        std::string why;
        if (!WriteFileThroughTemporary(into, FileBytes(bytes.begin(), bytes.end()), &why)) {
            err << "qvdict: " << into << ": " << why << "\n";
            return kExitCannotRun;
        }
    }
    out << "merged " << Counted(merged, "pair") << " into " << into << "; " << skipped << " already translated, "
        << Counted(unfilled, "record") << " without a translation left out\n";
    return kExitClean;
}
