// Whether a page of the process's memory can be read, or written, without a
// fault: decided from what the memory manager reports of its region
// (VirtualQuery's State and Protect), never found out by faulting. One rule for
// the hooking layer and the translation layer; it takes plain values, so every
// host builds and tests the same code.
#ifndef QORVAN_COMMON_PAGE_ACCESS_H
#define QORVAN_COMMON_PAGE_ACCESS_H

#include <cstdint>

// The memory manager's values (winnt.h), by names of our own so that the rule
// builds without windows.h.
constexpr uint32_t kPageNoAccess = 0x01;
constexpr uint32_t kPageReadOnly = 0x02;
constexpr uint32_t kPageReadWrite = 0x04;
constexpr uint32_t kPageWriteCopy = 0x08;
constexpr uint32_t kPageExecute = 0x10;
constexpr uint32_t kPageExecuteRead = 0x20;
constexpr uint32_t kPageExecuteReadWrite = 0x40;
constexpr uint32_t kPageExecuteWriteCopy = 0x80;
constexpr uint32_t kPageGuard = 0x100;
constexpr uint32_t kPageNoCache = 0x200;
constexpr uint32_t kPageWriteCombine = 0x400;

constexpr uint32_t kMemCommit = 0x1000;
constexpr uint32_t kMemReserve = 0x2000;
constexpr uint32_t kMemFree = 0x10000;

enum class PageAccess { kRead, kWrite };

// Whether a region in `state` with protection `protect` allows `access`. Only
// committed memory does. A guard page faults on its first touch, so it counts
// as closed whatever else its protection grants; no-access never grants. The
// caching modifiers change nothing. Execute-only code is not readable.
constexpr bool PageAllows(uint32_t state, uint32_t protect, PageAccess access) {
    constexpr uint32_t kWritable = kPageReadWrite | kPageWriteCopy | kPageExecuteReadWrite | kPageExecuteWriteCopy;
    constexpr uint32_t kReadable = kWritable | kPageReadOnly | kPageExecuteRead;
    if (state != kMemCommit) return false;
    if ((protect & (kPageGuard | kPageNoAccess)) != 0) return false;
    return (protect & (access == PageAccess::kWrite ? kWritable : kReadable)) != 0;
}

#ifdef _WIN32
#include <windows.h>

static_assert(kPageNoAccess == PAGE_NOACCESS && kPageReadOnly == PAGE_READONLY && kPageReadWrite == PAGE_READWRITE &&
              kPageWriteCopy == PAGE_WRITECOPY && kPageExecute == PAGE_EXECUTE &&
              kPageExecuteRead == PAGE_EXECUTE_READ && kPageExecuteReadWrite == PAGE_EXECUTE_READWRITE &&
              kPageExecuteWriteCopy == PAGE_EXECUTE_WRITECOPY && kPageGuard == PAGE_GUARD &&
              kPageNoCache == PAGE_NOCACHE && kPageWriteCombine == PAGE_WRITECOMBINE);
static_assert(kMemCommit == MEM_COMMIT && kMemReserve == MEM_RESERVE && kMemFree == MEM_FREE);

// The rule for a region as VirtualQuery describes it.
inline bool PageAllows(const MEMORY_BASIC_INFORMATION& region, PageAccess access) {
    return PageAllows(region.State, region.Protect, access);
}
#endif

#endif
