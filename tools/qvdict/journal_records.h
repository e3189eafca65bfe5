// The journal's records as the game reads the journal back.
#ifndef QORVAN_TOOLS_QVDICT_JOURNAL_RECORDS_H
#define QORVAN_TOOLS_QVDICT_JOURNAL_RECORDS_H

#include <string>
#include <vector>

// A journal record: a source line and the translation line that completed it.
struct JournalRecord {
    std::string key;  // the source, signature included
    std::string translation;
    bool filled;      // kept by the game with a translation that is not empty
    int sourceLine, translationLine;
    std::string script;
};
std::vector<JournalRecord> ReadJournalRecords(const std::string& bytes);

#endif
