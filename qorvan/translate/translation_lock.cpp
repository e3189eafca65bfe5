#include "translation_lock.h"

#include <windows.h>

namespace {

// Initialised by the C++ runtime as the DLL loads, before any hook can run.
struct CriticalSection {
    CriticalSection() { InitializeCriticalSection(&section); }
    CRITICAL_SECTION section;
};
CriticalSection g_translationLock;

}  // namespace

TranslationLock::TranslationLock() { EnterCriticalSection(&g_translationLock.section); }

TranslationLock::~TranslationLock() { LeaveCriticalSection(&g_translationLock.section); }
