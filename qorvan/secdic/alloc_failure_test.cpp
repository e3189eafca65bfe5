// Every out-of-memory path: for each allocation an operation makes, failing
// exactly that one returns -5, leaves the dictionary as it was and leaks nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "csecdic.h"
#include "failing_allocator.h"
#include "sec_alloc.h"
#include "secdic_test_util.h"
#include "test_hex.h"

namespace {

struct Snapshot {
    int32_t count;
    std::string image;
    long liveBlocks;
};

Snapshot Take(ISecDic* dic, const FailingAllocator& allocator) {
    // Saving may sort, which allocates and releases: take the image first.
    std::string image = ToHex(Save(dic));
    return {dic->GetCount(), image, allocator.LiveBlocks()};
}

// Runs op with the 1st, 2nd, ... allocation failing until it succeeds.
// Returns how many failure points it met.
int FailEachAllocation(ISecDic* dic, FailingAllocator& allocator, const char* name,
                       const std::function<int32_t()>& op, int32_t success) {
    for (long n = 1;; ++n) {
        Snapshot before = Take(dic, allocator);
        allocator.Arm(n);
        int32_t result = op();
        long made = allocator.AllocationsSinceArm();
        allocator.Disarm();
        if (made < n) {
            EXPECT_EQ(result, success) << name << ": without failure";
            return int(n - 1);
        }
        EXPECT_EQ(result, kSecOutOfMemory) << name << ": allocation " << n << " failed";
        Snapshot after = Take(dic, allocator);
        EXPECT_EQ(after.count, before.count) << name << ": allocation " << n;
        EXPECT_EQ(after.image, before.image) << name << ": allocation " << n;
        EXPECT_EQ(after.liveBlocks, before.liveBlocks) << name << ": allocation " << n << " leaked";
        if (result != kSecOutOfMemory) return int(n);
    }
}

TEST(AllocFailure, CreateSecDic) {
    FailingAllocator allocator;
    allocator.Arm(1);
    EXPECT_EQ(CreateSecDic(), nullptr);
    EXPECT_EQ(allocator.LiveBlocks(), 0);

    // Without its index the dictionary is empty and grows on the first Add.
    allocator.Arm(2);
    auto* dic = static_cast<CSecDic*>(CreateSecDic());
    allocator.Disarm();
    ASSERT_NE(dic, nullptr);
    EXPECT_EQ(dic->Capacity(), 0);
    EXPECT_EQ(Find(dic, "a"), "<missing>");
    EXPECT_EQ(dic->SaveImage(nullptr, 0), 0);
    ASSERT_EQ(Add(dic, "a", "1"), 1);
    EXPECT_EQ(dic->Capacity(), kSecInitialSlots);
    EXPECT_EQ(Find(dic, "a"), "1");
    delete dic;
    EXPECT_EQ(allocator.LiveBlocks(), 0);
}

TEST(AllocFailure, AddAndReplace) {
    FailingAllocator allocator;
    allocator.Arm(2);  // no index: the Add below must grow it
    DicPtr dic(CreateSecDic());
    allocator.Disarm();
    ASSERT_NE(dic, nullptr);

    EXPECT_EQ(FailEachAllocation(dic.get(), allocator, "Add growing the index",
                                 [&] { return Add(dic.get(), "first", "1"); }, 1),
              2);
    Add(dic.get(), "second", "2");
    EXPECT_EQ(FailEachAllocation(dic.get(), allocator, "Add",
                                 [&] { return Add(dic.get(), "third", "3"); }, 3),
              1);
    Add(dic.get(), "second", "2 again");
    EXPECT_GE(FailEachAllocation(dic.get(), allocator, "Replace",
                                 [&] { return Replace(dic.get(), "second", "two"); }, 4),
              1);
    EXPECT_EQ(Find(dic.get(), "second"), "two");
    dic.reset();
    EXPECT_EQ(allocator.LiveBlocks(), 0);
}

TEST(AllocFailure, LoadImageIntoEmptyAndFilledDictionaries) {
    FailingAllocator allocator;
    DicPtr source = NewDic();
    for (int i = 0; i < 5; ++i) Add(source.get(), "s" + std::to_string(i), "t" + std::to_string(i));
    auto image = Save(source.get());

    DicPtr dic = NewDic();
    EXPECT_EQ(FailEachAllocation(dic.get(), allocator, "LoadImage into empty",
                                 [&] { return Load(dic.get(), image); }, 5),
              2);
    Add(dic.get(), "extra", "x");
    EXPECT_EQ(FailEachAllocation(dic.get(), allocator, "LoadImage into filled",
                                 [&] { return Load(dic.get(), image); }, 5),
              2);
    EXPECT_EQ(Find(dic.get(), "s3"), "t3");
    EXPECT_EQ(Find(dic.get(), "extra"), "x");
    source.reset();
    dic.reset();
    EXPECT_EQ(allocator.LiveBlocks(), 0);
}

// Growth in the middle of an image: the slots already taken for it are withdrawn.
TEST(AllocFailure, LoadImageGrowingMidway) {
    FailingAllocator allocator;
    DicPtr dic = NewDic();
    ASSERT_EQ(Add(dic.get(), "kept", "k"), 1);
    Find(dic.get(), "kept");

    std::vector<uint8_t> image(std::size_t(kSecInitialSlots) * 20, 0);
    for (uint32_t i = 0; i < uint32_t(kSecInitialSlots); ++i) std::memcpy(&image[i * 20], &i, 4);

    allocator.Arm(2);  // 1: the copy, 2: the larger index
    EXPECT_EQ(Load(dic.get(), image), kSecOutOfMemory);
    allocator.Disarm();
    EXPECT_EQ(dic->GetCount(), 1);
    EXPECT_EQ(dic->SaveImage(nullptr, 0), 24);
    EXPECT_EQ(Find(dic.get(), "kept"), "k");
    long live = allocator.LiveBlocks();

    allocator.Arm(3);  // 3: the chunk entry, after growing
    EXPECT_EQ(Load(dic.get(), image), kSecOutOfMemory);
    allocator.Disarm();
    EXPECT_EQ(dic->GetCount(), 1);
    EXPECT_EQ(dic->SaveImage(nullptr, 0), 24);
    EXPECT_EQ(allocator.LiveBlocks(), live) << "the grown index replaces the old one";
    EXPECT_EQ(Find(dic.get(), "kept"), "k");

    EXPECT_EQ(Load(dic.get(), image), kSecInitialSlots);
    EXPECT_EQ(Find(dic.get(), "kept"), "k");
}

// With the heap's blocks, a record goes into the block already there: an Add
// whose index cannot grow gives its room back and changes nothing.
TEST(AllocFailure, AddIntoASharedBlockWhenTheIndexCannotGrow) {
    FailingAllocator allocator(kSecHeapRecordBlockBytes);
    DicPtr dic = NewDic();
    ASSERT_EQ(Add(dic.get(), "kept", "k"), 1);
    std::vector<uint8_t> image(std::size_t(kSecInitialSlots - 1) * 20, 0);
    for (uint32_t i = 0; i < uint32_t(kSecInitialSlots - 1); ++i) std::memcpy(&image[i * 20], &i, 4);
    ASSERT_EQ(Load(dic.get(), image), kSecInitialSlots - 1);

    const long live = allocator.LiveBlocks();
    const int32_t bytes = dic->SaveImage(nullptr, 0);
    allocator.Arm(1);  // the larger index: the record needs no block
    EXPECT_EQ(Add(dic.get(), "new", "n"), kSecOutOfMemory);
    EXPECT_EQ(allocator.AllocationsSinceArm(), 1);
    allocator.Disarm();
    EXPECT_EQ(dic->GetCount(), kSecInitialSlots);
    EXPECT_EQ(dic->SaveImage(nullptr, 0), bytes);
    EXPECT_EQ(allocator.LiveBlocks(), live);

    ASSERT_EQ(Add(dic.get(), "new", "n"), kSecInitialSlots + 1);
    EXPECT_EQ(allocator.LiveBlocks(), live) << "the grown index replaces the old one";
    EXPECT_EQ(Find(dic.get(), "kept"), "k");
    EXPECT_EQ(Find(dic.get(), "new"), "n");
    dic.reset();
    EXPECT_EQ(allocator.LiveBlocks(), 0);
}

// A query sorts in place: it cannot fail for lack of memory.
TEST(AllocFailure, SortingAndSearchingAllocateNothing) {
    FailingAllocator allocator;
    DicPtr dic = NewDic();
    for (int i = 0; i < 100; ++i) Add(dic.get(), "s" + std::to_string(i), "t" + std::to_string(i));
    allocator.Arm(1);
    EXPECT_EQ(Find(dic.get(), "s42"), "t42");
    EXPECT_EQ(allocator.AllocationsSinceArm(), 0);
    allocator.Disarm();
    for (int i = 0; i < 100; ++i) EXPECT_EQ(Find(dic.get(), "s" + std::to_string(i)), "t" + std::to_string(i));
}

}  // namespace
