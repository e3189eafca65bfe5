#include "journal.h"

#include <windows.h>

#include <cstring>

#include "game_process.h"
#include "translation_lock.h"

JournalState Journal = {};

namespace {

// A longer name counts by its first kScriptNameChars characters.
const char* CurrentScriptName(char* name) {
    char field[kScriptNameCheckedBytes + 1];
    if (!ReadScriptName(field)) return nullptr;
    std::memcpy(name, field, kScriptNameChars);
    name[kScriptNameChars] = '\0';
    return name;
}

}  // namespace

void OpenJournal() {
    SYSTEMTIME local;
    GetLocalTime(&local);
    const JournalTime now = {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
    TranslationLock lock;
    JournalOpen(&Journal, kJournalFileName, now);
}

void WriteJournal(const char* key, int32_t len) { JournalWrite(&Journal, key, len, CurrentScriptName); }
