// todo: the journaled lines the game still shows untranslated, ready to fill in.
#include <cstdio>
#include <set>

#include "context_signature.h"
#include "folder_scan.h"
#include "game_lookup.h"
#include "journal_core.h"
#include "qvdict.h"
#include "text_report.h"

namespace fs = std::filesystem;


int TodoCommand(const std::string& gameDir, std::ostream& out, std::ostream& err) {
    if (!RequireFolder(gameDir, err)) return kExitCannotRun;
    const fs::path journal = fs::path(gameDir) / kJournalFileName;
    std::string bytes;
    if (!ReadWhole(journal, &bytes)) {
        err << "qvdict: " << journal.string() << ": cannot read the journal\n";
        return kExitCannotRun;
    }
    std::vector<std::string> keys;
    std::set<std::string> seen;
    for (const JournalRecord& record : ReadJournalRecords(bytes)) {
        if (seen.insert(record.key).second) keys.push_back(record.key);
    }
    const Dictionaries dics = LoadDictionariesOf(gameDir);
    std::vector<const std::string*> untranslated;
    for (const std::string& key : keys) {
        if (!TranslatedNow(dics, key)) untranslated.push_back(&key);
    }
    out << "; " << kJournalFileName << ": " << Counted(long(keys.size()), "journaled line") << ", "
        << keys.size() - untranslated.size() << " translated by the current files, " << untranslated.size()
        << " still untranslated\r\n\r\n";
    int number = 0;
    for (const std::string* key : untranslated) {
        char counter[16];
        std::snprintf(counter, sizeof counter, "%04d", number);
        out << kSourceMark << counter << kSourceMark << *key << "\r\n"
            << kTranslationMark << counter << kTranslationMark << "\r\n\r\n";
        number = number == kJournalCounterLimit ? 0 : number + 1;
    }
    return kExitClean;
}
