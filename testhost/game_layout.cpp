// Start-up of every executable built as the game: before main runs, the page
// of the import slots becomes read-write and the slots receive user32's
// MessageBoxA and PeekMessageA, as the game's loader would have filled them.
#include "game_layout.h"

#include <windows.h>

#include <cstdio>

#include "game_build.h"

namespace {

constexpr uint32_t kPageBytes = 0x1000;

// The translation layer sets the code range to execute-read and then writes
// the slots without changing any protection: their page must lie beyond it.
static_assert(kGameBuild.messageBoxA.address / kPageBytes * kPageBytes >= kGameBuild.codeStart + kGameBuild.codeBytes);
static_assert(kGameBuild.peekMessageA.address / kPageBytes == kGameBuild.messageBoxA.address / kPageBytes);

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "game host start-up: %s (error %lu)\n", what, GetLastError());
    std::fflush(stderr);
    ExitProcess(3);
}

void* User32Function(HMODULE user32, const char* name) {
    FARPROC function = GetProcAddress(user32, name);
    if (function == nullptr) Fail(name);
    return reinterpret_cast<void*>(function);
}

__attribute__((constructor)) void FillImportSlots() {
    // The game as shipped has real import slots, filled by the loader already.
    if (HostMessageBoxASlot != nullptr) return;
    DWORD previous;
    if (!VirtualProtect(const_cast<unsigned char*>(HostSlotPage), HostSlotPageEnd - HostSlotPage, PAGE_READWRITE,
                        &previous)) {
        Fail("cannot make the import slots writable");
    }
    HMODULE user32 = LoadLibraryW(L"user32.dll");
    if (user32 == nullptr) Fail("cannot load user32.dll");
    HostMessageBoxASlot = User32Function(user32, "MessageBoxA");
    HostPeekMessageASlot = User32Function(user32, "PeekMessageA");
}

}  // namespace
