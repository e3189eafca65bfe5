// qorvan.dll's entry: every call of StartupEntry sets the game up for
// translation, then creates the sound device the game asked for.
#include <windows.h>

#include "dictionaries.h"
#include "game_build.h"
#include "hooks.h"
#include "game_patch.h"
#include "journal.h"
#include "message_loop.h"

extern "C" HRESULT WINAPI DirectSoundCreate(const GUID* device, void** sound, IUnknown* outer);

namespace {

constexpr DWORD kModulePathUnits = MAX_PATH;

// All the system's files are opened by relative name from the game's folder.
void EnterGameFolder() {
    wchar_t path[kModulePathUnits];
    DWORD n = GetModuleFileNameW(nullptr, path, kModulePathUnits);
    if (n == 0 || n >= kModulePathUnits) return;
    wchar_t* slash = nullptr;
    for (wchar_t* at = path; *at != L'\0'; ++at) {
        if (*at == L'\\') slash = at;
    }
    if (slash == nullptr) return;
    *slash = L'\0';
    SetCurrentDirectoryW(path);
}

}  // namespace

extern "C" HRESULT WINAPI StartupEntry(const GUID* device, void** sound, IUnknown* outer) {
    // Each step runs whatever the ones before it achieved.
    EnterGameFolder();
    PatchRunningGame(kKnownGameBuildList, reinterpret_cast<const void*>(&ScriptTextHook),
                     reinterpret_cast<const void*>(&MessageBoxHook),
                     reinterpret_cast<const void*>(&PeekMessageHook));
    OpenJournal();
    LoadDictionaries();
    // Loaded for its own start-up code, which hooks the voice files; never freed.
    LoadLibraryA(kVoiceDll);
    return DirectSoundCreate(device, sound, outer);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(module);
    return TRUE;
}
