// Test allocator for the dictionary: fails the Nth allocation after Arm(N) and
// counts the blocks still held, so a test can prove a failure leaks nothing.
// Unless told otherwise it gives every record a block of its own, so that
// each record's allocation can be failed.
#ifndef QORVAN_SECDIC_FAILING_ALLOCATOR_H
#define QORVAN_SECDIC_FAILING_ALLOCATOR_H

#include <cstddef>

class FailingAllocator {
public:
    static constexpr std::size_t kBlockPerRecord = 1;

    // Installs itself; record blocks of recordBlockBytes.
    explicit FailingAllocator(std::size_t recordBlockBytes = kBlockPerRecord);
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
