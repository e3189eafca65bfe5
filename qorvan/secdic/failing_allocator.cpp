/*
 * Counts allocations and live blocks in file-level variables, so all FailingAllocator objects
 * share one state and their lifetimes must not overlap. The constructor clears the counters before
 * installing its table.
 */
#include "failing_allocator.h"

#include <cstdlib>

#include "sec_alloc.h"

namespace {

long g_failAt = 0;
long g_calls = 0;
long g_live = 0;

void* CountingAllocate(std::size_t bytes) {
    ++g_calls;
    // Equality makes a single call fail: after Arm(2) the second returns null and the third goes
    // on to malloc.
    if (g_failAt != 0 && g_calls == g_failAt) return nullptr;
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block != nullptr) ++g_live;
    return block;
}

void CountingRelease(void* block) {
    if (block == nullptr) return;
    --g_live;
    std::free(block);
}

SecAllocator g_counting = {CountingAllocate, CountingRelease, 0};

}  // namespace

FailingAllocator::FailingAllocator(std::size_t recordBlockBytes) {
    g_failAt = 0;
    g_calls = 0;
    g_live = 0;
    g_counting.recordBlockBytes = recordBlockBytes;
    SetSecAllocator(&g_counting);
}

FailingAllocator::~FailingAllocator() { SetSecAllocator(nullptr); }

void FailingAllocator::Arm(long n) {
    g_failAt = n;
    g_calls = 0;
}

long FailingAllocator::LiveBlocks() const { return g_live; }

long FailingAllocator::AllocationsSinceArm() const { return g_calls; }
