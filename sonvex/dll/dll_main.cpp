// sonvex.dll's entry: hooks CreateFileA when the process loads the module.
#include <windows.h>

#include "madchook.h"
#include "sonvex.h"
#include "voice_open.h"

extern "C" void WINAPI init() {
    // A failed hook leaves the game with its own voice files: nothing to do.
    // Run again, HookAPI finds CreateFileA leading here already and refuses.
    if (!HookAPI("kernel32.dll", "CreateFileA", reinterpret_cast<PVOID>(&myCreateFileA), NextCreateFileAEntry(), 0)) {
        return;
    }
    // Every CreateFileA of the process now runs our code: the module stays
    // loaded whoever frees it.
    HMODULE self;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&init), &self);
}

// The hook is never removed: nothing else to do on any other notification.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) init();
    return TRUE;
}
