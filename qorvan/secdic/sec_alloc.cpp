#include "sec_alloc.h"

#include <cstdlib>

namespace {

constexpr SecAllocator kHeapAllocator = {std::malloc, std::free};
const SecAllocator* g_allocator = &kHeapAllocator;

}  // namespace

void SetSecAllocator(const SecAllocator* allocator) {
    g_allocator = allocator ? allocator : &kHeapAllocator;
}

void* SecAllocate(std::size_t bytes) { return g_allocator->allocate(bytes); }

void SecRelease(void* block) { g_allocator->release(block); }
