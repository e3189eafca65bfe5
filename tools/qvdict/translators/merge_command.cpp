// merge: the pairs translators filled in, from journals into a comparison file.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>
#include <thread>

#include "comparison_text.h"
#include "file_io.h"
#include "folder/folder_scan.h"
#include "base/file_writing.h"
#include "folder/pair_appending.h"
#include "base/command_status.h"
#include "translators/translator_commands.h"
#include "base/text_report.h"
#include "base/utf8_path.h"

namespace qvdict::translators {

namespace fs = std::filesystem;

namespace {

// Links followed to the file they name, so that a merge writes through a
// link instead of putting a file of its own in its place.
constexpr int kMaxLinks = 40;
// The lock file beside the target (the game reads only *.txt), and how long
// a merge waits for another to finish.
constexpr char kLockEnding[] = ".qvdict-lock";
constexpr int kLockRetryMilliseconds = 20;
constexpr int kLockWaitMilliseconds = 60000;

bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    if (fs::equivalent(a, b, error)) return true;
    return fs::absolute(a, error).lexically_normal() == fs::absolute(b, error).lexically_normal();
}

// The file a chain of symbolic links ends at; false when it loops.
bool FollowLinks(fs::path* path) {
    std::error_code error;
    for (int i = 0; i < kMaxLinks; ++i) {
        if (!fs::is_symlink(*path, error)) return true;
        const fs::path target = fs::read_symlink(*path, error);
        if (error) return false;
        *path = target.is_absolute() ? target : path->parent_path() / target;
    }
    return false;
}

// Where each source already has a translation: the target and the other
// comparison files beside it.
std::map<std::string, std::string> TranslatedSources(const fs::path& into, const std::vector<fs::path>& journals) {
    std::map<std::string, std::string> where;
    const fs::path folder = into.has_parent_path() ? into.parent_path() : fs::path(".");
    for (const folder::ComparisonFile& file : folder::ListTextFiles(folder, base::Utf8Of(folder))) {
        bool isJournal = false;
        for (const fs::path& journal : journals) isJournal |= SameFile(file.path, journal);
        base::FileContent bytes;
        if (isJournal || !bytes.Read(file.path)) continue;
        for (const folder::JournalRecord& record : folder::ReadJournalRecords(bytes.bytes())) {
            if (record.filled) where.emplace(record.key, file.relative + ":" + std::to_string(record.sourceLine));
        }
    }
    return where;
}


}  // namespace

int MergeCommand(const std::vector<std::string>& journalArgs, const std::string& into, std::ostream& out,
                 std::ostream& err) {
    fs::path target = base::PathOf(into);
    std::vector<fs::path> journals;
    for (const std::string& journal : journalArgs) journals.push_back(base::PathOf(journal));
    if (!FollowLinks(&target)) {
        err << "qvdict: " << into << ": the links from it lead in a circle; nothing merged\n";
        return base::kExitCannotRun;
    }
    // Examined, read, added to and written under the lock, so that a merge
    // beside it reads what the other wrote and neither loses its pairs.
    fs::path lockPath = target;
    lockPath += kLockEnding;
    FolderLock lock;
    FileError lockError;
    for (int waited = 0; !lock.Acquire(lockPath, &lockError); waited += kLockRetryMilliseconds) {
        if (lockError.failure != FileFailure::kInUse || waited >= kLockWaitMilliseconds) {
            err << "qvdict: " << into << ": " << lockError.detail
                << (lockError.failure == FileFailure::kInUse ? " by another merge for too long" : "")
                << "; nothing merged\n";
            return base::kExitCannotRun;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kLockRetryMilliseconds));
    }
    // Asked only under the lock: telling two files apart opens both, and on
    // Windows an open target cannot be replaced by the merge that holds it.
    for (std::size_t i = 0; i < journals.size(); ++i) {
        if (SameFile(journals[i], target)) {
            err << "qvdict: " << journalArgs[i] << ": a journal is never rewritten; merge --into another file\n";
            return base::kExitCannotRun;
        }
    }
    std::error_code error;
    const fs::file_status status = fs::status(target, error);
    const bool exists = fs::exists(status);
    if (exists && !fs::is_regular_file(status)) {
        err << "qvdict: " << into << ": not a file; --into names the comparison file to add to. Nothing merged\n";
        return base::kExitCannotRun;
    }
    if (exists) {
        const std::string why = base::WhyNotWritable(target);
        if (!why.empty()) {
            err << "qvdict: " << into << " " << why << "; nothing merged\n";
            return base::kExitCannotRun;
        }
    }
    // Every journal whole and as the game writes it before anything is written.
    std::vector<base::FileContent> journalBytes(journals.size());
    std::vector<base::Diagnostic> faults;
    for (std::size_t i = 0; i < journals.size(); ++i) {
        std::vector<base::Diagnostic> found;
        if (!folder::ReadJournalFile(journals[i], journalArgs[i], &journalBytes[i], &found)) {
            err << "qvdict: " << journalArgs[i] << ": cannot read the journal\n";
            return base::kExitCannotRun;
        }
        faults.insert(faults.end(), found.begin(), found.end());
    }
    if (!faults.empty()) {
        base::Reporter reporter(err);
        for (const base::Diagnostic& fault : faults) reporter.Report(fault);
        err << "qvdict: the game misreads the journal as it is; nothing merged\n";
        return reporter.ExitStatus();
    }

    std::string current;
    if (fs::exists(target, error) && !base::ReadWholeFile(target, &current)) {
        err << "qvdict: " << into << ": cannot read the file\n";
        return base::kExitCannotRun;
    }
    std::map<std::string, std::string> translated = TranslatedSources(target, journals);
    for (const folder::JournalRecord& record : folder::ReadJournalRecords(current)) {
        if (record.filled) translated.emplace(record.key, into + ":" + std::to_string(record.sourceLine));
    }
    std::vector<folder::JournalRecord> added;
    int skipped = 0, unfilled = 0;
    for (std::size_t i = 0; i < journals.size(); ++i) {
        for (folder::JournalRecord& record : folder::ReadJournalRecords(journalBytes[i].bytes())) {
            if (!record.filled) {
                ++unfilled;
                continue;
            }
            const std::string place = journalArgs[i] + ":" + std::to_string(record.sourceLine);
            const auto it = translated.find(record.key);
            if (it != translated.end()) {
                out << place << ": already translated at " << it->second << "; skipped\n";
                ++skipped;
                continue;
            }
            translated.emplace(record.key, place);
            added.push_back(std::move(record));
        }
    }
    const int merged = int(added.size());
    if (merged > 0) {
        std::vector<folder::AddedPair> pairs;
        for (const folder::JournalRecord& record : added)
            pairs.push_back({record.script, record.key, record.translation, {}});
        const std::string bytes = WithPairsAdded(std::move(current), pairs);
        base::Diagnostic problem;
        if (!base::WriteFileThroughTemporary(target, bytes, &problem)) {
            problem.place.file = into;
            err << "qvdict: " << base::TextOf(problem) << "\n";
            return base::kExitCannotRun;
        }
    }
    out << "merged " << base::Counted(merged, "pair") << " into " << into << "; " << skipped << " already translated, "
        << base::Counted(unfilled, "record") << " without a translation left out\n";
    return base::kExitClean;
}

}  // namespace qvdict::translators
