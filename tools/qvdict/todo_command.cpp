// todo: the journaled lines the game still shows untranslated, ready to fill in.
#include <cstdio>
#include <set>

#include "context_signature.h"
#include "folder_scan.h"
#include "game_lookup.h"
#include "journal_core.h"
#include "qvdict.h"
#include "text_report.h"
#include "utf8_path.h"

namespace fs = std::filesystem;

int TodoCommand(const std::string& gameDir, std::ostream& out, std::ostream& err) {
    if (!RequireFolder(gameDir, err)) return kExitCannotRun;
    const fs::path journal = PathOf(gameDir) / kJournalFileName;
    std::string bytes;
    std::vector<std::string> faults;
    if (!ReadJournalFile(journal, Utf8Of(journal), &bytes, &faults)) {
        err << "qvdict: " << Utf8Of(journal) << ": cannot read the journal\n";
        return kExitCannotRun;
    }
    if (!faults.empty()) {
        for (const std::string& fault : faults) err << fault << "\n";
        err << "qvdict: the game misreads " << kJournalFileName << " as it is; nothing listed\n";
        return kExitFindings;
    }
    // Each key once, with the script it was first journaled in.
    std::vector<const JournalRecord*> records;
    std::set<std::string> seen;
    const std::vector<JournalRecord> all = ReadJournalRecords(bytes);
    for (const JournalRecord& record : all) {
        if (seen.insert(record.key).second) records.push_back(&record);
    }
    const Dictionaries dics = LoadDictionariesOf(PathOf(gameDir));
    std::vector<const JournalRecord*> untranslated;
    for (const JournalRecord* record : records) {
        if (!TranslatedNow(dics, record->key)) untranslated.push_back(record);
    }
    out << "; " << kJournalFileName << ": " << Counted(long(records.size()), "journaled line") << ", "
        << records.size() - untranslated.size() << " translated by the current files, " << untranslated.size()
        << " still untranslated\r\n\r\n";
    // The script comments as the journal writes them, so a filled list merges with its scripts.
    std::string script;
    int number = 0;
    for (const JournalRecord* record : untranslated) {
        if (!record->script.empty() && record->script != script) {
            script = record->script;
            out << "; " << script << "\r\n\r\n";
        }
        char counter[16];
        std::snprintf(counter, sizeof counter, "%04d", number);
        out << kSourceMark << counter << kSourceMark << record->key << "\r\n"
            << kTranslationMark << counter << kTranslationMark << "\r\n\r\n";
        number = number == kJournalCounterLimit ? 0 : number + 1;
    }
    return kExitClean;
}
