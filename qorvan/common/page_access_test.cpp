/*
 * Checks the page access rule from three sides. A table pins the answer for chosen pairs of state
 * and protection, a sweep over all protection bits checks that write access implies read access,
 * and on Windows real regions go through VirtualQuery and the overload that takes its result. The
 * first two need no Windows call, so they run on every host. The real pages are only queried, not
 * touched, because touching a guard page would fault and clear its guard bit.
 */
#include "page_access.h"

#include <gtest/gtest.h>

namespace {

struct Row {
    const char* name;
    uint32_t state;
    uint32_t protect;
    bool readable;
    bool writable;
};

// Several rows mix bits to pin the order of the tests: guard over read-write is 0x104, and its
// 0x100 bit closes it before the 0x04 bit can grant anything. The last row pins that the state is
// compared whole: 0x3000 contains the commit bit but is not equal to 0x1000.
const Row kRegions[] = {
    {"read-only", kMemCommit, kPageReadOnly, true, false},
    {"read-write", kMemCommit, kPageReadWrite, true, true},
    {"write-copy", kMemCommit, kPageWriteCopy, true, true},
    {"execute-only", kMemCommit, kPageExecute, false, false},
    {"execute-read", kMemCommit, kPageExecuteRead, true, false},
    {"execute-read-write", kMemCommit, kPageExecuteReadWrite, true, true},
    {"execute-write-copy", kMemCommit, kPageExecuteWriteCopy, true, true},
    {"no access", kMemCommit, kPageNoAccess, false, false},
    {"no protection at all", kMemCommit, 0, false, false},
    {"guard over read-only", kMemCommit, kPageGuard | kPageReadOnly, false, false},
    {"guard over read-write", kMemCommit, kPageGuard | kPageReadWrite, false, false},
    {"guard over execute-read-write", kMemCommit, kPageGuard | kPageExecuteReadWrite, false, false},
    {"guard alone", kMemCommit, kPageGuard, false, false},
    {"no access beside read-write", kMemCommit, kPageNoAccess | kPageReadWrite, false, false},
    {"no-cache read-write", kMemCommit, kPageNoCache | kPageReadWrite, true, true},
    {"write-combine read-only", kMemCommit, kPageWriteCombine | kPageReadOnly, true, false},
    {"no-cache execute-only", kMemCommit, kPageNoCache | kPageExecute, false, false},
    {"reserved, as the region's allocation would be", kMemReserve, kPageReadWrite, false, false},
    {"reserved, no protection", kMemReserve, 0, false, false},
    {"free", kMemFree, kPageNoAccess, false, false},
    {"free, a stale protection", kMemFree, kPageExecuteReadWrite, false, false},
    {"committed and reserved bits together", kMemCommit | kMemReserve, kPageReadWrite, false, false},
};

TEST(PageAllows, ReadAndWriteByStateAndProtection) {
    for (const Row& row : kRegions) {
        EXPECT_EQ(PageAllows(row.state, row.protect, PageAccess::kRead), row.readable) << row.name << ": read";
        EXPECT_EQ(PageAllows(row.state, row.protect, PageAccess::kWrite), row.writable) << row.name << ": write";
    }
}

// Whatever can be written can be read: no caller asks for both.
TEST(PageAllows, WritableIsReadable) {
    // The eleven protection bits run from 0x01 to 0x400, so counting up to 0x7FF covers each of
    // their 2048 combinations, the meaningless ones included.
    for (uint32_t protect = 0; protect < 0x800; ++protect) {
        if (PageAllows(kMemCommit, protect, PageAccess::kWrite)) {
            EXPECT_TRUE(PageAllows(kMemCommit, protect, PageAccess::kRead)) << "protection 0x" << std::hex << protect;
        }
    }
}

#ifdef _WIN32
// The same rule for the region VirtualQuery describes, on memory of our own.
TEST(PageAllows, RegionsVirtualQueryDescribes) {
    const struct {
        const char* name;
        DWORD protect;
        bool readable;
        bool writable;
    } kCases[] = {
        {"read-write", PAGE_READWRITE, true, true},
        {"read-only", PAGE_READONLY, true, false},
        {"no access", PAGE_NOACCESS, false, false},
        {"guard over read-write", PAGE_READWRITE | PAGE_GUARD, false, false},
    };
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    for (const auto& c : kCases) {
        void* page = VirtualAlloc(nullptr, system.dwPageSize, MEM_COMMIT | MEM_RESERVE, c.protect);
        ASSERT_NE(page, nullptr) << c.name;
        MEMORY_BASIC_INFORMATION region;
        // VirtualQuery returns the number of bytes it filled in, so anything but the full size
        // means that region cannot be relied on.
        ASSERT_EQ(VirtualQuery(page, &region, sizeof region), sizeof region) << c.name;
        EXPECT_EQ(PageAllows(region, PageAccess::kRead), c.readable) << c.name;
        EXPECT_EQ(PageAllows(region, PageAccess::kWrite), c.writable) << c.name;
        // MEM_RELEASE requires a size of 0 and the address VirtualAlloc returned; it gives back
        // the whole reservation.
        VirtualFree(page, 0, MEM_RELEASE);
    }
    // Reserved only, then given back.
    void* reserved = VirtualAlloc(nullptr, system.dwPageSize, MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(reserved, nullptr);
    MEMORY_BASIC_INFORMATION region;
    ASSERT_EQ(VirtualQuery(reserved, &region, sizeof region), sizeof region);
    EXPECT_FALSE(PageAllows(region, PageAccess::kRead)) << "reserved";
    VirtualFree(reserved, 0, MEM_RELEASE);
    // The region is a snapshot, so it must be queried again after the release; the address can
    // still be queried, now as free memory.
    ASSERT_EQ(VirtualQuery(reserved, &region, sizeof region), sizeof region);
    EXPECT_FALSE(PageAllows(region, PageAccess::kRead)) << "freed";
}
#endif

}  // namespace
