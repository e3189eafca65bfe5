#include "entry_patch.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstring>
#include <vector>

namespace madchook {

namespace {

constexpr std::uintptr_t kQword = 8;

// The process's other threads, suspended for as long as this lives. Every
// allocation happens before the first suspension: a suspended thread may hold
// the heap's lock.
class OtherThreadsSuspended {
public:
    OtherThreadsSuspended() {
        const DWORD process = GetCurrentProcessId();
        const DWORD self = GetCurrentThreadId();
        std::vector<DWORD> ids;
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
        if (snapshot == INVALID_HANDLE_VALUE) return;
        THREADENTRY32 entry;
        entry.dwSize = sizeof entry;
        for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
            if (entry.th32OwnerProcessID == process && entry.th32ThreadID != self) ids.push_back(entry.th32ThreadID);
        }
        CloseHandle(snapshot);
        threads_.reserve(ids.size());
        complete_ = true;
        for (DWORD id : ids) {
            HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_SET_CONTEXT, FALSE, id);
            if (thread == nullptr) continue;  // ended since the snapshot
            if (SuspendThread(thread) == static_cast<DWORD>(-1)) {
                CloseHandle(thread);
                continue;
            }
            threads_.push_back(thread);
        }
    }

    ~OtherThreadsSuspended() {
        for (HANDLE thread : threads_) {
            ResumeThread(thread);
            CloseHandle(thread);
        }
    }

    OtherThreadsSuspended(const OtherThreadsSuspended&) = delete;
    OtherThreadsSuspended& operator=(const OtherThreadsSuspended&) = delete;

    // Moves every thread whose next instruction lies in [from + 1, from + length)
    // to the same offset from `to`. A thread at `from` itself may stay: it
    // runs whichever entry it finds, old or new.
    bool MoveOutOf(std::uintptr_t from, std::size_t length, std::uintptr_t to) const {
        if (!complete_) return false;
        for (HANDLE thread : threads_) {
            CONTEXT context;
            std::memset(&context, 0, sizeof context);
            context.ContextFlags = CONTEXT_CONTROL;
            if (!GetThreadContext(thread, &context)) return false;
            const std::uintptr_t eip = context.Eip;
            if (eip > from && eip < from + length) {
                context.Eip = static_cast<DWORD>(to + (eip - from));
                if (!SetThreadContext(thread, &context)) return false;
            }
        }
        return true;
    }

private:
    std::vector<HANDLE> threads_;
    bool complete_ = false;
};

// The jump in one store when its bytes share an aligned qword (a thread
// entering at that moment fetches the old entry or the new one, never half of
// each); else byte by byte, which only the suspension of the other threads
// makes safe.
bool WriteJump(std::uint8_t* entry, const std::uint8_t (&original)[kJumpLength], const std::uint8_t (&jump)[kJumpLength]) {
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(entry) % kQword;
    if (offset + kJumpLength <= kQword) {
        auto* qword = reinterpret_cast<volatile LONGLONG*>(entry - offset);
        LONGLONG before = *qword;
        if (std::memcmp(reinterpret_cast<const std::uint8_t*>(&before) + offset, original, kJumpLength) != 0) return false;
        LONGLONG after = before;
        std::memcpy(reinterpret_cast<std::uint8_t*>(&after) + offset, jump, kJumpLength);
        return InterlockedCompareExchange64(qword, after, before) == before;
    }
    if (std::memcmp(entry, original, kJumpLength) != 0) return false;
    std::memcpy(entry, jump, kJumpLength);
    return true;
}

}  // namespace

bool PatchEntry(std::uint8_t* entry, const std::uint8_t (&original)[kJumpLength],
                const std::uint8_t (&jump)[kJumpLength], std::size_t moved, std::uint8_t* trampoline) {
    DWORD oldProtection;
    // Execute as well as write: other threads may be running this page's code.
    if (!VirtualProtect(entry, kJumpLength, PAGE_EXECUTE_READWRITE, &oldProtection)) return false;
    bool written;
    {
        const OtherThreadsSuspended suspended;
        written = std::memcmp(entry, original, kJumpLength) == 0 &&
                  suspended.MoveOutOf(reinterpret_cast<std::uintptr_t>(entry), moved,
                                      reinterpret_cast<std::uintptr_t>(trampoline)) &&
                  WriteJump(entry, original, jump);
        if (written) FlushInstructionCache(GetCurrentProcess(), entry, kJumpLength);
    }
    DWORD unused;
    VirtualProtect(entry, kJumpLength, oldProtection, &unused);
    return written;
}

}  // namespace madchook
