// HookAPI: an inline detour at the entry of an exported function.
//
// The entry patched is the address that the module's export table names, which
// is what the loader binds into importers' IATs and what GetProcAddress
// returns: patching it catches both kinds of caller. Only when that entry is
// nothing but a jump (E9, EB, or FF 25 through a slot) is the jump followed,
// since a jump cannot be moved into a trampoline. Wine's kernel32 exports are
// not such stubs: CreateFileA is `8B FF 55 8B EC 5D FF 25 slot` (the hot-patch
// prologue, pop ebp, then a jump into kernelbase). Its first five bytes are the
// hot-patch prologue, made to be replaced, so kernel32's own entry is hooked;
// kernelbase's code, arbitrary compiled code whose callers are only kernelbase
// itself and modules importing it directly, is left alone.
#include "madchook.h"

#include "entry_patch.h"
#include "page_access.h"
#include "x86_length.h"

#include <cstring>

namespace {

using madchook::kJumpLength;

constexpr std::uint8_t kJmpRel32 = 0xE9;
constexpr std::size_t kMaxInstruction = 15;
// Enough to decode a jump stub, or the instructions that cover the jump: the
// last of them may start at byte 4 and run 15 bytes.
constexpr std::size_t kCodeWindow = kJumpLength - 1 + kMaxInstruction;
constexpr std::size_t kTrampolineSize = kCodeWindow + kJumpLength;
constexpr int kMaxStubHops = 8;

// One hook at a time in the process: two callers must not patch one entry at
// once, nor suspend each other. A spin lock needs no initialisation, so it
// works from any DllMain.
LONG volatile gHooking = 0;

class HookingLock {
public:
    HookingLock() {
        while (InterlockedCompareExchange(&gHooking, 1, 0) != 0) SwitchToThread();
    }
    ~HookingLock() { InterlockedExchange(&gHooking, 0); }
    HookingLock(const HookingLock&) = delete;
    HookingLock& operator=(const HookingLock&) = delete;
};

// How many of the `wanted` bytes at p can be read without a fault.
std::size_t ReadableBytes(const void* p, std::size_t wanted) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(p, &info, sizeof info) == 0) return 0;
    if (!PageAllows(info, PageAccess::kRead)) return 0;
    const auto regionEnd = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
    const std::size_t left = regionEnd - reinterpret_cast<std::uintptr_t>(p);
    return left < wanted ? left : wanted;
}

std::uint32_t Address(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

// E9 xxxxxxxx: JMP rel32, from `at` to `target`.
void EncodeJump(std::uint8_t (&out)[kJumpLength], const std::uint8_t* at, const void* target) {
    const std::uint32_t rel = Address(target) - (Address(at) + kJumpLength);
    out[0] = kJmpRel32;
    std::memcpy(out + 1, &rel, sizeof rel);
}

// The code that runs when `function` is called: through any chain of jump
// stubs. Null when a stub leads to unreadable memory or goes on too long, and
// when the chain reaches `replacement`: the entry is hooked already, and
// hooking it again would make the replacement jump to itself.
std::uint8_t* FollowJumpStubs(std::uint8_t* code, const void* replacement) {
    for (int hop = 0; hop < kMaxStubHops; ++hop) {
        if (code == replacement) return nullptr;
        const std::size_t available = ReadableBytes(code, kCodeWindow);
        const madchook::JumpStub stub = madchook::DecodeJumpStub(code, available, Address(code));
        switch (stub.kind) {
            case madchook::StubKind::None: return code;
            case madchook::StubKind::Relative: code = reinterpret_cast<std::uint8_t*>(stub.target); break;
            case madchook::StubKind::Indirect: {
                const auto* slot = reinterpret_cast<std::uint8_t* const*>(stub.target);
                if (ReadableBytes(slot, sizeof *slot) != sizeof *slot) return nullptr;
                code = *slot;
                break;
            }
        }
    }
    return nullptr;
}

// The moved instructions, then E9 xxxxxxxx: JMP rel32 back to the first
// instruction not moved. Executable and no longer writable once built.
std::uint8_t* BuildTrampoline(const std::uint8_t* entry, std::size_t moved) {
    auto* trampoline = static_cast<std::uint8_t*>(
        VirtualAlloc(nullptr, kTrampolineSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (trampoline == nullptr) return nullptr;
    std::memcpy(trampoline, entry, moved);
    std::uint8_t back[kJumpLength];
    EncodeJump(back, trampoline + moved, entry + moved);
    std::memcpy(trampoline + moved, back, kJumpLength);
    DWORD unused;
    if (!VirtualProtect(trampoline, kTrampolineSize, PAGE_EXECUTE_READ, &unused)) {
        VirtualFree(trampoline, 0, MEM_RELEASE);
        return nullptr;
    }
    FlushInstructionCache(GetCurrentProcess(), trampoline, kTrampolineSize);
    return trampoline;
}

}  // namespace

extern "C" BOOL WINAPI HookAPI(LPCSTR module, LPCSTR function, PVOID replacement, PVOID* nextHook, DWORD flags) {
    if (module == nullptr || function == nullptr || replacement == nullptr || nextHook == nullptr || flags != 0) {
        return FALSE;
    }
    const HookingLock lock;
    // Only modules already loaded: loading one here could deadlock a caller
    // that runs inside DllMain.
    HMODULE loaded = GetModuleHandleA(module);
    if (loaded == nullptr) return FALSE;
    auto* exported = reinterpret_cast<std::uint8_t*>(GetProcAddress(loaded, function));
    if (exported == nullptr) return FALSE;
    std::uint8_t* entry = FollowJumpStubs(exported, replacement);
    if (entry == nullptr) return FALSE;

    const std::size_t available = ReadableBytes(entry, kCodeWindow);
    const madchook::Instruction span = madchook::MovableSpan(entry, available, kJumpLength);
    if (span.verdict != madchook::Verdict::Movable) return FALSE;

    std::uint8_t original[kJumpLength];
    std::memcpy(original, entry, kJumpLength);
    std::uint8_t* trampoline = BuildTrampoline(entry, span.length);
    if (trampoline == nullptr) return FALSE;
    std::uint8_t jump[kJumpLength];
    EncodeJump(jump, entry, replacement);

    // The next-hook entry is in place before the first call can reach the
    // replacement, which may come from another thread the moment the jump is.
    PVOID previous = *nextHook;
    *nextHook = trampoline;
    if (!madchook::PatchEntry(entry, original, jump, span.length, trampoline)) {
        // The trampoline stays allocated: a thread may have been moved into it.
        *nextHook = previous;
        return FALSE;
    }
    return TRUE;
}
