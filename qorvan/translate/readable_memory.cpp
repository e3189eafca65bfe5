/*
 * Walks the range one memory region at a time and stops at the first that cannot be queried or
 * read.
 */
#include "readable_memory.h"

#include <windows.h>

#include <cstdint>

#include "page_access.h"

std::size_t ReadablePrefix(const void* p, std::size_t len) {
    uintptr_t at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t end = at + len;
    // A range that wraps around the address space counts as unreadable.
    if (end < at) return 0;
    while (at < end) {
        MEMORY_BASIC_INFORMATION info;
        if (VirtualQuery(reinterpret_cast<const void*>(at), &info, sizeof info) == 0) break;
        if (!PageAllows(info, PageAccess::kRead)) break;
        uintptr_t regionEnd = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
        // Clamped, so the result never exceeds len.
        at = regionEnd < end ? regionEnd : end;
    }
    return at - reinterpret_cast<uintptr_t>(p);
}
