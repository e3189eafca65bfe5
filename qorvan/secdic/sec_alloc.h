// The seam through which the dictionary allocates, so that tests can make the
// Nth allocation fail and count what is still held.
#ifndef QORVAN_SECDIC_SEC_ALLOC_H
#define QORVAN_SECDIC_SEC_ALLOC_H

#include <cstddef>

struct SecAllocator {
    void* (*allocate)(std::size_t bytes);  // null on failure
    void (*release)(void* block);          // accepts null
};

// Installs an allocator for every dictionary; null restores malloc and free.
// Not for use while another thread works on a dictionary.
void SetSecAllocator(const SecAllocator* allocator);

void* SecAllocate(std::size_t bytes);
void SecRelease(void* block);

#endif
