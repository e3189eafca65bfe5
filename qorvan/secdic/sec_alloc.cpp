#include "sec_alloc.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

#if defined(__linux__)
// A dictionary's large blocks (record blocks, the index, an image's copy) are
// written through soon after they are allocated. In huge pages, touching fresh
// memory costs the kernel one fault per 2 MiB rather than one per 4 KiB,
// which on a virtual machine is most of the cost of storing a record.
constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;

void* HeapAllocate(std::size_t bytes) {
    if (bytes < kHugePageBytes || bytes > SIZE_MAX - kHugePageBytes) return std::malloc(bytes);
    const std::size_t rounded = (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    void* block = std::aligned_alloc(kHugePageBytes, rounded);
    // Only advice: without huge pages the block is an ordinary one.
    if (block != nullptr) madvise(block, rounded, MADV_HUGEPAGE);
    return block;
}
#else
void* HeapAllocate(std::size_t bytes) { return std::malloc(bytes); }
#endif

constexpr SecAllocator kHeapAllocator = {HeapAllocate, std::free, kSecHeapRecordBlockBytes};
const SecAllocator* g_allocator = &kHeapAllocator;

}  // namespace

void SetSecAllocator(const SecAllocator* allocator) {
    g_allocator = allocator ? allocator : &kHeapAllocator;
}

void* SecAllocate(std::size_t bytes) { return g_allocator->allocate(bytes); }

void SecRelease(void* block) { g_allocator->release(block); }

std::size_t SecRecordBlockBytes() { return g_allocator->recordBlockBytes; }
