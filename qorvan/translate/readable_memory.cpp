#include "readable_memory.h"

#include <windows.h>

#include <cstdint>

namespace {

bool IsReadableProtection(DWORD protect) {
    if (protect & (PAGE_GUARD | PAGE_NOACCESS)) return false;
    return (protect & (PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                       PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) != 0;
}

}  // namespace

std::size_t ReadablePrefix(const void* p, std::size_t len) {
    uintptr_t at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t end = at + len;
    if (end < at) return 0;
    while (at < end) {
        MEMORY_BASIC_INFORMATION info;
        if (VirtualQuery(reinterpret_cast<const void*>(at), &info, sizeof info) == 0) break;
        if (info.State != MEM_COMMIT || !IsReadableProtection(info.Protect)) break;
        uintptr_t regionEnd = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
        at = regionEnd < end ? regionEnd : end;
    }
    return at - reinterpret_cast<uintptr_t>(p);
}
