#include "journal.h"

#include <windows.h>

#include <cstring>

#include "host_game.h"
#include "readable_memory.h"
#include "translation_lock.h"

JournalState Journal = {};

namespace {

const char* CurrentScriptName(char* name) {
    auto* interp = static_cast<const char*>(HostInterp);
    if (interp == nullptr) return nullptr;
    const char* field = interp + kScriptNameOffset;
    if (ReadablePrefix(field, kScriptNameCheckedBytes) < kScriptNameCheckedBytes) return nullptr;
    // Only the checked bytes are read: a longer name counts by its first 15 characters.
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
