// The journal's records as the game reads the journal back.
#ifndef QORVAN_TOOLS_QVDICT_JOURNAL_RECORDS_H
#define QORVAN_TOOLS_QVDICT_JOURNAL_RECORDS_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostic.h"
#include "base/file_content.h"

namespace qvdict::folder {

// A journal record: a source line and the translation line that completed it.
struct JournalRecord {
    std::string key;  // the source, signature included
    std::string translation;
    bool filled;      // kept by the game with a translation that is not empty
    int sourceLine, translationLine;
    std::string script;
};
std::vector<JournalRecord> ReadJournalRecords(std::string_view bytes);

// The same records handed over one by one, their texts where they stand in
// bytes: for readers of a large journal, which need no copy of each.
struct JournalRecordView {
    std::string_view key, translation;
    bool filled;
    int sourceLine, translationLine;
    std::string_view script;
};
void VisitJournalRecords(std::string_view bytes, const std::function<void(const JournalRecordView&)>& visit);

// What makes the game misread bytes of the journal's format (the journal, the
// flag file), each fault a diagnostic of the file named `shown`.
std::vector<base::Diagnostic> JournalFormatFaults(std::string_view bytes, const std::string& shown);

// About how many records the bytes hold, for room made before they are
// visited: the lines that start with a source mark (a BOM before the first
// one aside), never more than the records there can be.
std::size_t JournalRecordsAbout(std::string_view bytes);

// Each key once, at its first record, as the journal's readers count lines.
// recordsAbout, where the caller has counted them (JournalRecordsAbout),
// spares the bytes another read before the visit.
constexpr std::size_t kRecordsNotCounted = SIZE_MAX;
void VisitFirstRecords(std::string_view bytes, const std::function<void(const JournalRecordView&)>& visit,
                       std::size_t recordsAbout = kRecordsNotCounted);

// A journal read for merge, todo, stats and doctor as check reads a
// comparison file. False when it cannot be read (missing, no permission).
// Otherwise *faults holds "SHOWN:LINE: message" for each fault that makes the
// game misread it (a folder given as a journal is one), empty when it reads
// as the game writes it.
bool ReadJournalFile(const std::filesystem::path& path, const std::string& shown, base::FileContent* bytes,
                     std::vector<base::Diagnostic>* faults);

// For the commands that count with the journal and the flag file, once both
// are read (the flag file by ReadFlagFile, which gave flagsRead and whyNot):
// the journal's faults told with what is not done for them (exit status 1),
// or why the flag file cannot be read (2). kExitClean when both can be used.
int JournalAndFlagsUsable(const std::vector<base::Diagnostic>& journalFaults, const char* notDone, bool flagsRead,
                          const base::Diagnostic& whyNot, std::ostream& err);

}  // namespace qvdict::folder

#endif
