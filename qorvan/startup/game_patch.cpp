#include "game_patch.h"

#include <windows.h>

#include <cstring>

#include "game_process.h"
#include "page_access.h"

uint32_t PatchesLeftOff = 0;

namespace {

// The main module's image as mapped: [base, base + size).
struct ModuleImage {
    uintptr_t base = 0;
    uintptr_t size = 0;
    bool Holds(uintptr_t start, uintptr_t bytes) const {
        return base != 0 && start >= base && bytes <= size && start - base <= size - bytes;
    }
};

ModuleImage MainModuleImage() {
    ModuleImage image;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(GetModuleHandleW(nullptr));
    if (dos == nullptr || dos->e_magic != IMAGE_DOS_SIGNATURE) return image;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(reinterpret_cast<const char*>(dos) + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return image;
    image.base = reinterpret_cast<uintptr_t>(dos);
    image.size = nt->OptionalHeader.SizeOfImage;
    return image;
}

// Memory of the main module's image, every page of [at, at + bytes) open to
// `access`.
bool ImageMemoryAllows(const ModuleImage& image, uintptr_t at, uintptr_t bytes, PageAccess access) {
    if (!image.Holds(at, bytes)) return false;
    for (uintptr_t next = at; next < at + bytes;) {
        MEMORY_BASIC_INFORMATION info;
        if (VirtualQuery(reinterpret_cast<void*>(next), &info, sizeof info) != sizeof info) return false;
        if (reinterpret_cast<uintptr_t>(info.AllocationBase) != image.base) return false;
        if (!PageAllows(info, access)) return false;
        next = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
    }
    return true;
}

// Reads the main module's memory where it is committed and readable.
bool ReadImageMemory(void* context, uint32_t address, uint8_t* bytes, uint32_t count) {
    const ModuleImage& image = *static_cast<const ModuleImage*>(context);
    if (!ImageMemoryAllows(image, address, count, PageAccess::kRead)) return false;
    std::memcpy(bytes, reinterpret_cast<const void*>(uintptr_t(address)), count);
    return true;
}

// E8 xxxxxxxx: CALL rel32 at the text call site. Only the displacement is
// rewritten, so the game's call reaches the hook wherever qorvan loaded. The
// range is left execute-read whatever it was before; when it cannot be made
// writable, nothing is written.
bool RedirectTextCall(const GameBuild& build, const void* textHook) {
    auto* code = reinterpret_cast<void*>(uintptr_t(build.codeStart));
    DWORD previous;
    if (!VirtualProtect(code, build.codeBytes, PAGE_EXECUTE_READWRITE, &previous)) return false;
    uint8_t site[kCallRel32Bytes];
    EncodeTextCall(build, uint32_t(reinterpret_cast<uintptr_t>(textHook)), site);
    std::memcpy(reinterpret_cast<void*>(uintptr_t(TextCallDisplacementAddress(build))), site + 1, 4);
    FlushInstructionCache(GetCurrentProcess(), reinterpret_cast<void*>(uintptr_t(build.textCallSite)), sizeof site);
    VirtualProtect(code, build.codeBytes, PAGE_EXECUTE_READ, &previous);
    return true;
}

// The slot is replaced only where it is a writable word of the game's image
// holding the function the loader bound there, or the hook already.
bool ReplaceImportSlot(const ModuleImage& image, const GameImportSlot& slot, const void* hook) {
    if (!ImageMemoryAllows(image, slot.address, sizeof(void*), PageAccess::kWrite)) return false;
    HMODULE dll = GetModuleHandleA(slot.dll);
    const void* bound = dll == nullptr ? nullptr : reinterpret_cast<const void*>(GetProcAddress(dll, slot.function));
    auto* word = reinterpret_cast<const void* volatile*>(uintptr_t(slot.address));
    const void* held = *word;
    if (held != hook && (bound == nullptr || held != bound)) return false;
    *word = hook;
    return true;
}

}  // namespace

void PatchRunningGame(const GameBuildList& builds, const void* textHook, const void* messageBoxHook,
                      const void* peekMessageHook) {
    ModuleImage image = MainModuleImage();
    const GameBuild* known =
        RecognizeRunningBuild(builds, {uint32_t(image.base), uint32_t(image.size)},
                              uint32_t(reinterpret_cast<uintptr_t>(textHook)), ReadImageMemory, &image);
    uint32_t leftOff = 0;
    // Unrecognised, the slots of the first build are still tried: each is
    // replaced only where it holds the function the loader bound there.
    RunningGame = known != nullptr ? known : builds.first;
    if (known == nullptr || !RedirectTextCall(*known, textHook)) leftOff |= kTextCallPatch;
    if (!ReplaceImportSlot(image, RunningGame->messageBoxA, messageBoxHook)) leftOff |= kMessageBoxPatch;
    if (!ReplaceImportSlot(image, RunningGame->peekMessageA, peekMessageHook)) leftOff |= kPeekMessagePatch;
    PatchesLeftOff = leftOff;
}
