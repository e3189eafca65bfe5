// Test allocator for the dictionary: fails the Nth allocation after Arm(N) and
// counts the blocks still held, so a test can prove a failure leaks nothing.
#ifndef QORVAN_SECDIC_FAILING_ALLOCATOR_H
#define QORVAN_SECDIC_FAILING_ALLOCATOR_H

#include <cstddef>

class FailingAllocator {
public:
    FailingAllocator();   // installs itself
    ~FailingAllocator();  // restores the heap allocator
    FailingAllocator(const FailingAllocator&) = delete;
    FailingAllocator& operator=(const FailingAllocator&) = delete;

    // Allocation number n from now fails (1 = the next one); 0 fails none.
    void Arm(long n);
    void Disarm() { Arm(0); }
    long LiveBlocks() const;
    long AllocationsSinceArm() const;
};

#endif
