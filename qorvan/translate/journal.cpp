#include "journal.h"

#include <windows.h>

#include <cstring>

#include "game_process.h"
#include "translation_lock.h"

// Never destroyed: when the process ends, game threads killed in the middle
// of a write may have left the seen keys half changed, and freeing them then
// could only crash; the system takes the memory back whole.
JournalState& Journal = *new JournalState{};

// A longer name counts by its first kScriptNameChars characters.
const char* CurrentScriptName(char* name) {
    char field[kScriptNameCheckedBytes + 1];
    if (!ReadScriptName(field)) return nullptr;
    std::memcpy(name, field, kScriptNameChars);
    name[kScriptNameChars] = '\0';
    return name;
}

JournalTime LocalTimeNow() {
    SYSTEMTIME local;
    GetLocalTime(&local);
    return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

void OpenJournal() {
    const JournalTime now = LocalTimeNow();
    TranslationLock lock;
    JournalOpen(&Journal, kJournalFileName, now);
}

void WriteJournal(const char* key, int32_t len) { JournalWrite(&Journal, key, len, CurrentScriptName); }
