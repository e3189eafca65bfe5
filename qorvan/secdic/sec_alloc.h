// The seam through which the dictionary (and the journal's set of keys)
// allocates, so that tests can make the Nth allocation fail and count what is
// still held.
#ifndef QORVAN_SECDIC_SEC_ALLOC_H
#define QORVAN_SECDIC_SEC_ALLOC_H

#include <cstddef>

struct SecAllocator {
    void* (*allocate)(std::size_t bytes);  // null on failure
    void (*release)(void* block);          // accepts null
    // The size of the blocks that new records are packed into (a record
    // larger than that gets a block of its own size). The heap's is large; a
    // test's may be 1, so that every record takes an allocation of its own.
    std::size_t recordBlockBytes;
};

// The heap's record blocks: large enough that their allocations cost nothing
// beside the records written into them, small enough that a dictionary's
// last, partly used block is a small share of its memory; one huge page.
constexpr std::size_t kSecHeapRecordBlockBytes = std::size_t(2) << 20;

// Installs an allocator for every dictionary; null restores malloc and free.
// Not for use while another thread works on a dictionary, nor while a
// dictionary holds records (their blocks go back to the allocator that gave
// them).
void SetSecAllocator(const SecAllocator* allocator);

void* SecAllocate(std::size_t bytes);
void SecRelease(void* block);
std::size_t SecRecordBlockBytes();

#endif
