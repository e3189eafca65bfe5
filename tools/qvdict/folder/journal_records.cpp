/*
 * Reads the game's journal as records and decides whether a journal may be used at all.
 * VisitJournalRecords replays the bytes by the game's reading rules and hands out a view of each
 * completed pair; ReadJournalRecords copies these views, and VisitFirstRecords drops repeated
 * keys. None of them looks for faults, so a caller that must refuse a misread journal first takes
 * the faults from ReadJournalFile to JournalAndFlagsUsable, which turns them into messages and an
 * exit status.
 */
#include "folder/journal_records.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <system_error>

#include "base/command_status.h"
#include "comparison_marks.h"
#include "folder/comparison_replay.h"
#include "journal_core.h"
#include "rules/reading_faults.h"
#include "base/view_set.h"

namespace qvdict::folder {

void VisitJournalRecords(std::string_view bytes, const std::function<void(const JournalRecordView&)>& visit) {
    std::string_view script;
    int sourceLine = 0;
    ReadComparisonBytes(bytes, [&](const LineEvent& event) {
        // A long line comes in pieces, and only the first, at offset 0, can be a script comment.
        // The name holds until the next script comment and is empty before the first.
        if (event.offset == 0) ScriptCommentName(event.physical, &script);
        // A source line that replaces a pending one moves the record's line to the later of the
        // two.
        if (event.outcome == LineOutcome::kSourcePending || event.outcome == LineOutcome::kSourceReplaced) {
            sourceLine = event.line;
        }
        if (!IsCompleted(event.outcome)) return;
        visit({event.source, event.translation, event.outcome == LineOutcome::kStored && !event.translation.empty(),
               sourceLine, event.line, script});
    });
}

std::vector<JournalRecord> ReadJournalRecords(std::string_view bytes) {
    std::vector<JournalRecord> records;
    VisitJournalRecords(bytes, [&](const JournalRecordView& record) {
        records.push_back({std::string(record.key), std::string(record.translation), record.filled, record.sourceLine,
                           record.translationLine, std::string(record.script)});
    });
    return records;
}

bool ReadJournalFile(const std::filesystem::path& path, const std::string& shown, base::FileContent* bytes,
                     std::vector<base::Diagnostic>* faults) {
    faults->clear();
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        // A folder counts as read, with a fault, so false means only that the bytes could not be
        // read.
        faults->push_back(base::LineProblem(0, "a folder, not a journal", shown));
        *bytes = base::FileContent();
        return true;
    }
    if (!bytes->Read(path)) return false;
    *faults = JournalFormatFaults(bytes->bytes(), shown);
    return true;
}

std::vector<base::Diagnostic> JournalFormatFaults(std::string_view bytes, const std::string& shown) {
    std::vector<base::Diagnostic> faults;
    for (const rules::Finding& fault : rules::ReadingFaults(bytes)) {
        faults.push_back(base::LineProblem(fault.place.line, fault.message, shown));
    }
    return faults;
}

std::size_t JournalRecordsAbout(std::string_view bytes) {
    // Source lines, not line ends: a file of blank lines holds no record and
    // must make no room for any.
    std::size_t count = bytes.substr(0, std::strlen(kSourceMark)) == kSourceMark ? 1 : 0;
    const std::string marked = std::string("\n") + kSourceMark;
    for (std::size_t at = bytes.find(marked); at != std::string_view::npos; at = bytes.find(marked, at + 1)) ++count;
    return count;
}

void VisitFirstRecords(std::string_view bytes, const std::function<void(const JournalRecordView&)>& visit,
                       std::size_t recordsAbout) {
    base::ViewSet seen;
    seen.Reserve(recordsAbout != kRecordsNotCounted ? recordsAbout : JournalRecordsAbout(bytes));
    VisitJournalRecords(bytes, [&](const JournalRecordView& record) {
        // The first record of a key wins even when it is not filled and a later one is.
        if (seen.Insert(record.key)) visit(record);
    });
}

int JournalAndFlagsUsable(const std::vector<base::Diagnostic>& journalFaults, const char* notDone, bool flagsRead,
                          const base::Diagnostic& whyNot, std::ostream& err) {
    // Faults in the journal are reported before the flags are looked at, so with both wrong only
    // the journal's are shown.
    if (!journalFaults.empty()) {
        base::Reporter reporter(err);
        for (const base::Diagnostic& fault : journalFaults) reporter.Report(fault);
        err << "qvdict: the game misreads " << kJournalFileName << " as it is; " << notDone << "\n";
        return reporter.ExitStatus();
    }
    if (!flagsRead) {
        err << "qvdict: " << base::TextOf(whyNot) << "\n";
        return base::kExitCannotRun;
    }
    return base::kExitClean;
}

}  // namespace qvdict::folder
