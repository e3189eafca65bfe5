/*
 * Exercises the dictionary from its public calls down to the stored bytes: entries go in through
 * Add, Replace or LoadImage, come back through Lookup, LookupKeys or SaveImage, and are compared
 * with the expected text, lengths or records. Most tests hold the dictionary in a DicPtr and use
 * the shared string helpers; those that check Capacity or IsSorted cast the pointer to CSecDic. A
 * search needs the index in key order and additions can leave it unsorted, so several tests add
 * and query in turn to cover both states. Each test builds its own dictionaries and depends on no
 * other test.
 */
#include "secdic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "csecdic.h"
#include "failing_allocator.h"
#include "sec_alloc.h"
#include "secdic_test_util.h"
#include "test_hex.h"

namespace {

// Pins the stored format byte for byte: 16 key bytes, the unpadded length 3 as a little-endian
// word, then the translation padded to 4 bytes and encrypted, 24 bytes in all. A change to the key
// derivation, the cipher or the layout shows here even if lookups still round-trip.
TEST(SecDic, WorkedExampleRecord) {
    DicPtr dic = NewDic();
    ASSERT_EQ(Add(dic.get(), "abc", "xyz"), 1);
    EXPECT_EQ(ToHex(Save(dic.get())), "1c777b0a76b51619bfbf51f58e37aeaf" "03000000" "9377b0fa");
    EXPECT_EQ(Find(dic.get(), "abc"), "xyz");
}

TEST(SecDic, NewDictionaryIsEmptySortedAndSized) {
    auto* dic = static_cast<CSecDic*>(CreateSecDic());
    ASSERT_NE(dic, nullptr);
    EXPECT_EQ(dic->GetCount(), 0);
    EXPECT_EQ(dic->Capacity(), kSecInitialSlots);
    EXPECT_TRUE(dic->IsSorted());
    char buffer[8];
    EXPECT_EQ(dic->Lookup("abc", 3, buffer, sizeof buffer), kSecNotFound);
    EXPECT_EQ(dic->Replace("abc", 3, "x", 1), kSecNotFound);
    EXPECT_EQ(dic->SaveImage(nullptr, 0), 0);
    // An empty image is a success of 0 bytes, with a buffer as well as in the size query.
    EXPECT_EQ(dic->SaveImage(buffer, sizeof buffer), 0);
    delete dic;
}

// Lengths around the 4-byte padding and the 16-byte cipher segment.
struct LengthCase {
    int32_t length;
    int32_t padded;
    int32_t recordBytes;
};
// recordBytes is the 20-byte header (four key words and the length) plus the padded payload: a
// length of 17 pads to 20, which makes a record of 40.
const LengthCase kLengths[] = {{0, 0, 20}, {1, 4, 24}, {4, 4, 24}, {5, 8, 28},
                               {16, 16, 36}, {17, 20, 40}, {33, 36, 56}};

TEST(SecDic, LookupPadsToAMultipleOfFourAndWritesNothingMore) {
    for (const auto& c : kLengths) {
        DicPtr dic = NewDic();
        std::string translation(std::size_t(c.length), 'x');
        for (int32_t i = 0; i < c.length; ++i) translation[std::size_t(i)] = char('A' + i % 26);
        ASSERT_EQ(Add(dic.get(), "source", translation), 1);
        EXPECT_EQ(dic->SaveImage(nullptr, 0), c.recordBytes) << "length " << c.length;

        // The size query gives the padded size, the real call below the unpadded length: for
        // length 5 they return 8 and 5. With out null the capacity plays no part, so 0 and 12345
        // give the same answer.
        EXPECT_EQ(dic->Lookup("source", 6, nullptr, 0), c.padded) << "length " << c.length;
        EXPECT_EQ(dic->Lookup("source", 6, nullptr, 12345), c.padded) << "length " << c.length;

        // The fill value marks untouched bytes; it occurs neither in the translations (A to Z) nor
        // in the zero padding.
        std::vector<uint8_t> out(64, 0xEE);
        // For length 0 the padded size is 0, and one less would be a negative capacity instead of
        // a buffer that is too small. For length 5, a capacity of 7 is refused although the text
        // itself would fit.
        if (c.padded > 0) {
            EXPECT_EQ(dic->Lookup("source", 6, out.data(), c.padded - 1), kSecBufferTooSmall)
                << "length " << c.length;
            EXPECT_EQ(out, std::vector<uint8_t>(64, 0xEE)) << "length " << c.length << ": written when too small";
        }
        ASSERT_EQ(dic->Lookup("source", 6, out.data(), c.padded), c.length) << "length " << c.length;
        EXPECT_EQ(std::string(out.begin(), out.begin() + c.length), translation) << "length " << c.length;
        for (int32_t i = c.length; i < c.padded; ++i) EXPECT_EQ(out[std::size_t(i)], 0) << "pad byte " << i;
        for (std::size_t i = std::size_t(c.padded); i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xEE) << "length " << c.length << ": byte " << i << " past the padding";
    }
}

TEST(SecDic, EmptySourceAndEmptyTranslationAreValid) {
    DicPtr dic = NewDic();
    // Length 0 still needs a pointer that is not null, because a null source or translation is
    // refused whatever its length.
    const char empty[1] = {0};
    ASSERT_EQ(dic->Add(empty, 0, "none", 4), 1);
    ASSERT_EQ(dic->Add("blank", 5, empty, 0), 2);
    EXPECT_EQ(Find(dic.get(), ""), "none");
    // An empty translation that is found gives 0, which callers must keep apart from the negative
    // kSecNotFound.
    EXPECT_EQ(dic->Lookup("blank", 5, nullptr, 0), 0);
    char out[4] = {'?', '?', '?', '?'};
    EXPECT_EQ(dic->Lookup("blank", 5, out, 0), 0);
    EXPECT_EQ(out[0], '?');
}

TEST(SecDic, BadArguments) {
    DicPtr dic = NewDic();
    char buffer[16];
    // The calls run while this table is initialised; the loop below only compares their results.
    // The dictionary is empty, so a well-formed Lookup or Replace would give kSecNotFound: these
    // rows also show that arguments are checked before the search.
    const struct {
        const char* name;
        int32_t result;
    } kCases[] = {
        {"Add null source", dic->Add(nullptr, 0, "x", 1)},
        {"Add negative source length", dic->Add("a", -1, "x", 1)},
        {"Add null translation", dic->Add("a", 1, nullptr, 0)},
        {"Add negative translation length", dic->Add("a", 1, "x", -1)},
        {"Replace null source", dic->Replace(nullptr, 0, "x", 1)},
        {"Replace negative source length", dic->Replace("a", -1, "x", 1)},
        {"Replace null translation", dic->Replace("a", 1, nullptr, 0)},
        {"Replace negative translation length", dic->Replace("a", 1, "x", -1)},
        {"Lookup null source", dic->Lookup(nullptr, 0, buffer, 16)},
        {"Lookup negative source length", dic->Lookup("a", -1, buffer, 16)},
        {"LoadImage null image", dic->LoadImage(nullptr, 0)},
        {"LoadImage negative size", dic->LoadImage(buffer, -1)},
        {"SaveImage negative capacity", dic->SaveImage(buffer, -1)},
    };
    for (const auto& c : kCases) EXPECT_EQ(c.result, kSecBadArgument) << c.name;
    EXPECT_EQ(dic->GetCount(), 0);
}

TEST(SecDic, DuplicatesStayUntilReplaceJoinsThem) {
    DicPtr dic = NewDic();
    ASSERT_EQ(Add(dic.get(), "line", "first"), 1);
    ASSERT_EQ(Add(dic.get(), "other", "o"), 2);
    ASSERT_EQ(Add(dic.get(), "line", "second translation"), 3);
    // Both entries have the same key and their order is not promised, so either translation is a
    // correct answer.
    std::string found = Find(dic.get(), "line");
    EXPECT_TRUE(found == "first" || found == "second translation") << found;

    // Replace returns the number of entries in the dictionary, not of those it changed: two
    // entries match here, and the result is 3.
    ASSERT_EQ(Replace(dic.get(), "line", "third, longer than both of them"), 3);
    EXPECT_EQ(dic->GetCount(), 3);
    EXPECT_EQ(Find(dic.get(), "line"), "third, longer than both of them");
    EXPECT_EQ(Find(dic.get(), "other"), "o");

    auto image = Save(dic.get());
    EXPECT_EQ(int32_t(image.size()), dic->SaveImage(nullptr, 0)) << "size query after Replace";
    // The shared record is written once for each entry: two identical records.
    const std::size_t lineRecord = 20 + 32;
    // The new translation has 31 bytes and pads to 32, so each "line" record takes 52 bytes; with
    // the 24 of "other" the image has 128.
    ASSERT_EQ(image.size(), 2 * lineRecord + 24);
    // Key order puts the two equal keys side by side, with "other" before or after them. If the
    // first two 52-byte spans match, the pair starts at 0; otherwise it follows the 24 bytes of
    // "other".
    std::size_t at = (std::memcmp(image.data(), image.data() + lineRecord, lineRecord) == 0) ? 0 : 24;
    EXPECT_EQ(std::memcmp(image.data() + at, image.data() + at + lineRecord, lineRecord), 0);

    // Replacing again releases the shared record once and shares the new one.
    ASSERT_EQ(Replace(dic.get(), "line", ""), 3);
    EXPECT_EQ(Find(dic.get(), "line"), "");
    // Two records of an empty translation are bare 20-byte headers, and "other" keeps its 24.
    EXPECT_EQ(dic->SaveImage(nullptr, 0), 20 + 20 + 24);
}

TEST(SecDic, ReplaceOfAbsentSourceAddsNothing) {
    DicPtr dic = NewDic();
    ASSERT_EQ(Add(dic.get(), "present", "p"), 1);
    EXPECT_EQ(Replace(dic.get(), "absent", "a"), kSecNotFound);
    EXPECT_EQ(dic->GetCount(), 1);
    EXPECT_EQ(Find(dic.get(), "absent"), "<missing>");
}

TEST(SecDic, SaveImageNeedsExactlyTheTotalSize) {
    DicPtr dic = NewDic();
    // The ten translations of 0 to 9 bytes pad to 60 bytes together, so with ten 20-byte headers
    // the total is 260.
    for (int i = 0; i < 10; ++i) Add(dic.get(), "source " + std::to_string(i), std::string(std::size_t(i), 't'));
    int32_t total = dic->SaveImage(nullptr, 0);
    std::vector<uint8_t> buffer(std::size_t(total) + 8);
    EXPECT_EQ(dic->SaveImage(buffer.data(), total - 1), kSecBufferTooSmall);
    EXPECT_EQ(dic->SaveImage(buffer.data(), total), total);
    // The result is the number of bytes the image takes, not the capacity offered.
    EXPECT_EQ(dic->SaveImage(buffer.data(), total + 8), total);
}

TEST(SecDic, LookupMayOverwriteItsOwnSource) {
    DicPtr dic = NewDic();
    ASSERT_EQ(Add(dic.get(), "the source line", "its translation, a longer text"), 1);
    char buffer[64] = "the source line";
    // The 30 bytes of translation land on top of all 15 source bytes, so the keys must be derived
    // before the first output byte is written.
    EXPECT_EQ(dic->Lookup(buffer, 15, buffer, sizeof buffer), 30);
    EXPECT_EQ(std::string(buffer, 30), "its translation, a longer text");
}

TEST(SecDic, GrowsPastTheFirstIndexAndFindsEverything) {
    auto* dic = static_cast<CSecDic*>(CreateSecDic());
    // Ten entries more than the 262144 slots of the first index, which makes it double once, to
    // 524288.
    const int32_t total = kSecInitialSlots + 10;
    for (int32_t i = 0; i < total; ++i) {
        std::string source = "s" + std::to_string(i);
        // The translation is the loop counter's own 4 bytes. It needs no padding, so the lookup
        // below can decrypt straight into an int32_t.
        ASSERT_EQ(dic->Add(source.data(), int32_t(source.size()), &i, 4), i + 1);
    }
    EXPECT_EQ(dic->Capacity(), 2 * kSecInitialSlots);
    EXPECT_FALSE(dic->IsSorted());
    for (int32_t i = 0; i < total; i += 997) {
        std::string source = "s" + std::to_string(i);
        int32_t value = -1;
        ASSERT_EQ(dic->Lookup(source.data(), int32_t(source.size()), &value, 4), 4) << source;
        EXPECT_EQ(value, i) << source;
    }
    // Nothing called Sort: the first lookup of the loop had to put the index in order.
    EXPECT_TRUE(dic->IsSorted());
    delete dic;
}

// Sort and LookupKeys through the interface: what the loader and the lookup
// order use instead of knowing the class.
TEST(SecDic, ExplicitSortAndLookupByDerivedKeys) {
    DicPtr dic = NewDic();
    auto* own = static_cast<CSecDic*>(dic.get());
    // A second view of the same object for IsSorted; dic keeps the ownership.
    Add(dic.get(), "b", "second");
    Add(dic.get(), "a", "first");
    EXPECT_FALSE(own->IsSorted());
    // The order is that of the derived keys, not of the source text, so nothing here may assume
    // that "a" comes before "b".
    dic->Sort();
    EXPECT_TRUE(own->IsSorted());
    Add(dic.get(), "c", "third");
    EXPECT_FALSE(own->IsSorted()) << "an Add after Sort leaves the order to the next search";
    const struct {
        const char* source;
        int32_t result;
        const char* translation;
    } kCases[] = {{"a", 5, "first"}, {"b", 6, "second"}, {"c", 5, "third"}, {"d", kSecNotFound, ""}};
    for (const auto& c : kCases) {
        SecSourceKeys keys;
        DeriveSecSourceKeys(c.source, int32_t(std::strlen(c.source)), &keys);
        // The zeros end the text for the std::string below, as the longest translation has 6
        // bytes, and leave an empty string when nothing is found.
        char out[16] = {};
        EXPECT_EQ(dic->LookupKeys(keys, out, sizeof out), c.result) << c.source;
        EXPECT_EQ(std::string(out), c.translation) << c.source;
        // Looking up by the source itself must agree with looking up by its derived keys.
        EXPECT_EQ(Find(dic.get(), c.source), c.result < 0 ? "<missing>" : c.translation) << c.source;
    }
}

// Records live in shared blocks: with one block per record (the test
// allocator's default) every record is an allocation of its own and Reset
// gives each back; with the heap's blocks a load takes a few, which Reset keeps
// for the next load and deletion releases. Shared records, image records and
// both index states included.
TEST(SecDic, RecordBlocksAcrossResetAndDelete) {
    const struct {
        const char* name;
        std::size_t blockBytes;
        bool resetKeepsBlocks;
    } kRows[] = {
        {"a block per record", FailingAllocator::kBlockPerRecord, false},
        {"heap-sized blocks", kSecHeapRecordBlockBytes, true},
    };
    for (const auto& row : kRows) {
        // Created before the dictionaries, so that it counts their own allocations too, and
        // destroyed after them.
        FailingAllocator allocator(row.blockBytes);
        DicPtr dic = NewDic();
        // The baseline is what an empty dictionary already holds; subtracting it leaves the blocks
        // that its contents account for.
        const long empty = allocator.LiveBlocks();
        DicPtr imageSource = NewDic();
        for (int i = 0; i < 50; ++i) Add(imageSource.get(), "image " + std::to_string(i), "t");
        const auto image = Save(imageSource.get());
        // Frees the helper dictionary now, or its blocks would be counted among those of dic.
        imageSource.reset();

        const int kSources = 30000;
        long filled = 0;
        // Both passes fill, query and reset the same dictionary. The second also runs Replace, so
        // records shared between entries are present when Reset gives memory back, and it can be
        // measured against the first pass.
        for (int sorted = 0; sorted < 2; ++sorted) {
            for (int i = 0; i < kSources; ++i) Add(dic.get(), "s" + std::to_string(i), std::string(i % 97, 'x'));
            // Every 50th source gets a second entry, 600 in all. The sources replaced below are
            // multiples of 100, so each has two entries that come to share one record.
            for (int i = 0; i < kSources; i += 50) Add(dic.get(), "s" + std::to_string(i), "again");
            ASSERT_EQ(Load(dic.get(), image), 50) << row.name;
            if (sorted) {
                for (int i = 0; i < kSources; i += 100) Replace(dic.get(), "s" + std::to_string(i), "shared");
                ASSERT_EQ(Find(dic.get(), "s100"), "shared") << row.name;
            }
            // 299 is not a multiple of 50, so this source has a single entry and one possible
            // answer: 299 % 97 = 8 letters.
            EXPECT_EQ(Find(dic.get(), "s299"), std::string(299 % 97, 'x')) << row.name << ", sorted " << sorted;
            const long held = allocator.LiveBlocks() - empty;
            if (row.resetKeepsBlocks) {
                // About 2 MiB of records: two blocks or three, and the image's copy and its entry.
                EXPECT_LE(held, 5) << row.name << ", sorted " << sorted;
                if (sorted) {
                    EXPECT_EQ(held, filled) << row.name << ": the second load reused the first one's blocks";
                }
            } else {
                EXPECT_GT(held, kSources) << row.name << ", sorted " << sorted;
            }
            filled = held;
            dic->Reset();
            const long kept = allocator.LiveBlocks() - empty;
            // The 2 blocks given back are the image's copy and its entry, while the record blocks
            // stay for the next load. With a block per record nothing beyond the baseline may
            // remain.
            EXPECT_EQ(kept, row.resetKeepsBlocks ? filled - 2 : 0) << row.name << ", sorted " << sorted;
            EXPECT_EQ(Find(dic.get(), "s1"), "<missing>") << row.name;
            EXPECT_EQ(dic->SaveImage(nullptr, 0), 0) << row.name;
        }
        // Fills the dictionary again after the last Reset, so that deletion has records of its own
        // to release.
        for (int i = 0; i < 5000; ++i) Add(dic.get(), "s" + std::to_string(i), "t");
        dic.reset();
        // Compared with 0 and not with the baseline: the dictionary object and its index must be
        // gone as well.
        EXPECT_EQ(allocator.LiveBlocks(), 0) << row.name;
    }
}

// A record larger than a block gets a block of its own; the records around
// it are unharmed.
TEST(SecDic, RecordLargerThanABlock) {
    DicPtr dic = NewDic();
    const std::string huge(kSecHeapRecordBlockBytes + 5, 'h');
    ASSERT_EQ(Add(dic.get(), "before", "b"), 1);
    ASSERT_EQ(Add(dic.get(), "huge", huge), 2);
    ASSERT_EQ(Add(dic.get(), "after", "a"), 3);
    // The 5 bytes beyond the block size pad to 8, given a block size divisible by 4, so the output
    // needs 3 more bytes than the translation. The size expected at the end counts the same 3.
    std::vector<char> out(huge.size() + 3);
    ASSERT_EQ(dic->Lookup("huge", 4, out.data(), int32_t(out.size())), int32_t(huge.size()));
    EXPECT_EQ(std::string(out.data(), huge.size()), huge);
    EXPECT_EQ(Find(dic.get(), "before"), "b");
    EXPECT_EQ(Find(dic.get(), "after"), "a");
    EXPECT_EQ(dic->SaveImage(nullptr, 0), 24 + 24 + 20 + int32_t(huge.size()) + 3);
}

// A record of an empty translation under the given first two key words.
std::vector<uint8_t> KeyOnlyRecord(uint32_t k0, uint32_t k1) {
    // With length 0 no payload follows, so the header alone is a complete record. The key words
    // are chosen freely and need not be the digest of any source.
    const SecRecord header = {{k0, k1, 0, 0}, 0};
    std::vector<uint8_t> record(sizeof header);
    std::memcpy(record.data(), &header, sizeof header);
    return record;
}

// Large indexes search by buckets of first key words. A foreign image may crowd
// its keys anywhere, and an index without free slots has no room for buckets.
TEST(SecDic, LargeIndexesFindExactlyTheirEntries) {
    const int kReal = 3000;
    DicPtr real = NewDic();
    for (int i = 0; i < kReal; ++i) Add(real.get(), "s" + std::to_string(i), "t" + std::to_string(i));
    const auto realImage = Save(real.get());

    // The last row adds 259144 records to the 3000 real ones and fills all 262144 slots, which is
    // the case without free slots.
    for (int32_t crowd : {0, 20000, kSecInitialSlots - kReal}) {
        std::vector<uint8_t> image = realImage;
        for (int32_t i = 0; i < crowd; ++i) {
            // Both ends of the key space, a shared first word, and edges of buckets of every size.
            const uint32_t firstWords[] = {0, 0xFFFFFFFFu, 0x80000000u, uint32_t(i) << 14, ~(uint32_t(i) << 12)};
            // The loop counter as second word keeps keys with the same first word distinct. For i
            // = 3 the first word is 3 << 14 = 0x0000C000, and for i = 4 it is ~(4 << 12) =
            // 0xFFFFBFFF.
            const auto record = KeyOnlyRecord(firstWords[i % 5], uint32_t(i));
            image.insert(image.end(), record.begin(), record.end());
        }
        auto* dic = static_cast<CSecDic*>(CreateSecDic());
        ASSERT_EQ(Load(dic, image), kReal + crowd);
        EXPECT_EQ(dic->Capacity(), kSecInitialSlots);
        for (int i = 0; i < kReal; ++i) {
            ASSERT_EQ(Find(dic, "s" + std::to_string(i)), "t" + std::to_string(i)) << "crowd " << crowd;
        }
        for (int i = 0; i < 300; ++i) {
            ASSERT_EQ(Find(dic, "absent " + std::to_string(i)), "<missing>") << "crowd " << crowd;
        }
        // In the last row every slot is taken, and another Add would not fit in the index under
        // test.
        if (crowd < kSecInitialSlots - kReal) {
            ASSERT_EQ(Add(dic, "s5", "other"), kReal + crowd + 1);
            const std::string found = Find(dic, "s5");
            EXPECT_TRUE(found == "t5" || found == "other") << found;
        }
        // Where "s5" was added twice both entries change, so the lookup that follows has one
        // possible answer again.
        EXPECT_EQ(Replace(dic, "s5", "five"), dic->GetCount());
        EXPECT_EQ(Find(dic, "s5"), "five");
        EXPECT_EQ(Find(dic, "s6"), "t6");
        delete dic;
    }
}

// A large unsorted index, sorted by the first query, saves every record once,
// in ascending key order: digests of added sources, and image records whose
// keys crowd both ends of the key space, straddle every split of the first
// word's top bits, tie on the first word or repeat outright.
TEST(SecDic, SortingOrdersEveryKeyOfALargeIndex) {
    std::vector<uint8_t> image;
    const int kCrowd = 12000;
    for (int i = 0; i < kCrowd; ++i) {
        // Clears the low 22 bits, so edge and edge - 1 fall on either side of a split by the top
        // bits: for i = 3 they are 0x00C00000 and 0x00BFFFFF.
        const uint32_t edge = uint32_t(i % 1024) << 22;
        const uint32_t firstWords[] = {0, 0xFFFFFFFFu, edge, edge - 1, 0x12345678u, uint32_t(i) * 2654435761u};
        // When i is a multiple of both 6 and 7, as for 0, 42 and 84, both words are 0 and the
        // whole record repeats. The product is computed in int and stays in range only up to i =
        // 53020, which limits kCrowd.
        const auto record = KeyOnlyRecord(firstWords[i % 6], i % 7 == 0 ? 0u : uint32_t(i * 40503));
        image.insert(image.end(), record.begin(), record.end());
    }
    DicPtr dic = NewDic();
    const int kAdded = 15000;
    for (int i = 0; i < kAdded; ++i) Add(dic.get(), "s" + std::to_string(i), "t");
    ASSERT_EQ(Load(dic.get(), image), kCrowd);

    // The first call that needs key order, so the sort of all 27000 entries happens here.
    const auto saved = Save(dic.get());
    const auto records = ImageRecords(saved);
    ASSERT_EQ(records.size(), std::size_t(kAdded + kCrowd));
    auto keyOf = [](const std::vector<uint8_t>& record) {
        SecRecord header;
        std::memcpy(&header, record.data(), sizeof header);
        return std::vector<uint32_t>(header.key, header.key + kSecRecordKeyWords);
    };
    for (std::size_t i = 1; i < records.size(); ++i) {
        // Equal neighbours are allowed, because the image contains repeated keys.
        ASSERT_LE(CompareSecKeys(keyOf(records[i - 1]).data(), keyOf(records[i]).data()), 0) << "record " << i;
    }
    auto crowd = ImageRecords(image);
    std::vector<std::vector<uint8_t>> savedCrowd;
    for (const auto& record : records) {
        // Size tells the two groups apart: an image record is a bare 20-byte header, while an
        // added "t" takes 24 bytes.
        if (record.size() == std::size_t(kSecRecordHeaderBytes)) savedCrowd.push_back(record);
    }
    // Both lists are sorted as plain byte strings, whose order differs from key order on
    // little-endian words. Comparing them whole also checks that repeated records occur equally
    // often.
    std::sort(crowd.begin(), crowd.end());
    std::sort(savedCrowd.begin(), savedCrowd.end());
    EXPECT_TRUE(crowd == savedCrowd) << "the image's records, each once";
    for (int i = 0; i < kAdded; i += 7) ASSERT_EQ(Find(dic.get(), "s" + std::to_string(i)), "t") << i;
}

TEST(SecDic, ResetEmptiesEverything) {
    DicPtr dic = NewDic();
    Add(dic.get(), "a", "1");
    auto image = Save(dic.get());
    // Now "a" is present twice, once as an added entry and once from an image, and Reset has to
    // drop both kinds.
    Load(dic.get(), image);
    dic->Reset();
    EXPECT_EQ(dic->GetCount(), 0);
    EXPECT_EQ(dic->SaveImage(nullptr, 0), 0);
    EXPECT_EQ(Find(dic.get(), "a"), "<missing>");
    // The count starts again at 1, and finding "2" shows that no earlier entry for "a" survived.
    ASSERT_EQ(Add(dic.get(), "a", "2"), 1);
    EXPECT_EQ(Find(dic.get(), "a"), "2");
}

}  // namespace
