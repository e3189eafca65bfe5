// The dictionary image: save, load, and what a damaged or foreign image does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "csecdic.h"
#include "sec_record.h"
#include "secdic_test_util.h"
#include "test_hex.h"

namespace {

// The sources must stay distinct, since the tests expect one entry for each.
// MixedOriginsAreSortedTogether also splits them at index 4 and looks up index 5, so it needs at
// least six.
const char* const kSources[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};

std::string TranslationOf(const std::string& source) { return "[" + source + " translated]"; }

DicPtr FilledDic() {
    DicPtr dic = NewDic();
    for (const char* s : kSources) Add(dic.get(), s, TranslationOf(s));
    return dic;
}

std::vector<uint8_t> Join(const std::vector<std::vector<uint8_t>>& records) {
    std::vector<uint8_t> image;
    for (const auto& r : records) image.insert(image.end(), r.begin(), r.end());
    return image;
}

// The payload size is independent of the length field, so a header can claim bytes that are not
// there.
std::vector<uint8_t> RawRecord(uint32_t k0, int32_t length, std::size_t payloadBytes) {
    const SecRecord header = {{k0, 0, 0, 0}, length};
    std::vector<uint8_t> record(sizeof header + payloadBytes, 0);
    std::memcpy(record.data(), &header, sizeof header);
    return record;
}

TEST(Image, SaveLoadSaveIsIdenticalAndNeedsNoSort) {
    DicPtr original = FilledDic();
    auto image = Save(original.get());

    auto* loaded = static_cast<CSecDic*>(CreateSecDic());
    ASSERT_EQ(Load(loaded, image), int32_t(std::size(kSources)));
    // Asked before the first Find, because searching sorts the index and would hide a load that
    // left it unsorted.
    EXPECT_TRUE(loaded->IsSorted());
    for (const char* s : kSources) EXPECT_EQ(Find(loaded, s), TranslationOf(s)) << s;
    EXPECT_EQ(ToHex(Save(loaded)), ToHex(image));
    delete loaded;
}

TEST(Image, LoadCopiesTheBlock) {
    DicPtr original = FilledDic();
    auto image = Save(original.get());
    DicPtr loaded = NewDic();
    ASSERT_EQ(Load(loaded.get(), image), int32_t(std::size(kSources)));
    std::fill(image.begin(), image.end(), 0xCD);
    EXPECT_EQ(Find(loaded.get(), "gamma"), TranslationOf("gamma"));
}

TEST(Image, DamagedOrShortImages) {
    auto image = Save(FilledDic().get());
    auto records = ImageRecords(image);
    ASSERT_EQ(records.size(), std::size(kSources));

    auto truncatedThird = Join({records[0], records[1]});
    // The header keeps its full length while the payload loses 4 bytes, so the third record runs
    // past the end.
    truncatedThird.insert(truncatedThird.end(), records[2].begin(), records[2].end() - 4);

    auto trailing = image;
    trailing.insert(trailing.end(), 19, 0x7F);

    auto hugeLength = Join({records[0], records[1]});
    // 0x7FFFFFFF + 3 is 0x80000002, which rounds down to 0x80000000, negative as an int32_t, so
    // the walk stops on the payload's sign before it compares sizes.
    auto bogus = RawRecord(0xFFFFFFFF, 0x7FFFFFFF, 0);
    hugeLength.insert(hugeLength.end(), bogus.begin(), bogus.end());

    // In the last case a length of -1 rounds to a payload of 0 (0xFFFFFFFF + 3 wraps to 2, then
    // loses its low bits), so only the check on the length itself refuses it.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t taken;
    } kCases[] = {
        {"0 bytes", {}, 0},
        {"1 byte", {0x01}, 0},
        {"19 bytes", std::vector<uint8_t>(image.begin(), image.begin() + 19), 0},
        {"20 bytes of zero: one empty translation", std::vector<uint8_t>(20, 0), 1},
        {"third record cut short", truncatedThird, 2},
        {"19 bytes after the last record", trailing, int32_t(std::size(kSources))},
        {"third record claims 2 GiB", hugeLength, 2},
        {"negative length", RawRecord(1, -1, 0), 0},
    };
    for (const auto& c : kCases) {
        DicPtr dic = NewDic();
        EXPECT_EQ(Load(dic.get(), c.bytes), c.taken) << c.name;
        EXPECT_EQ(dic->GetCount(), c.taken) << c.name;
        auto saved = Save(dic.get());
        // Records are taken from the front and are already in ascending key order, so the saved
        // bytes must equal the input's first saved.size() bytes.
        EXPECT_EQ(ToHex(saved), ToHex(c.bytes.data(), saved.size())) << c.name << ": the records taken";
    }

    DicPtr dic = NewDic();
    ASSERT_EQ(Load(dic.get(), truncatedThird), 2);
    int found = 0;
    // Counts matches rather than naming sources: which two come first depends on their hashed
    // keys, not on the order of kSources.
    for (const char* s : kSources) found += Find(dic.get(), s) == TranslationOf(s);
    EXPECT_EQ(found, 2);
}

TEST(Image, KeysCompareAsLittleEndianWords) {
    // Stored bytes 01 00 00 00 are k0 = 1; 00 00 00 01 are k0 = 0x01000000.
    auto small = RawRecord(0x00000001, 0, 0);
    auto large = RawRecord(0x01000000, 0, 0);
    ASSERT_EQ(small[0], 0x01);
    ASSERT_EQ(large[3], 0x01);

    auto* inOrder = static_cast<CSecDic*>(CreateSecDic());
    ASSERT_EQ(Load(inOrder, Join({small, large})), 2);
    EXPECT_TRUE(inOrder->IsSorted());
    delete inOrder;

    auto* reversed = static_cast<CSecDic*>(CreateSecDic());
    ASSERT_EQ(Load(reversed, Join({large, small})), 2);
    // Has to come before Save, which sorts the entries to write them in ascending order.
    EXPECT_FALSE(reversed->IsSorted());
    EXPECT_EQ(ToHex(Save(reversed)), ToHex(Join({small, large})));
    delete reversed;
}

TEST(Image, OutOfOrderImageIsSortedBeforeItIsSearched) {
    auto records = ImageRecords(Save(FilledDic().get()));
    std::reverse(records.begin(), records.end());
    DicPtr dic = NewDic();
    ASSERT_EQ(Load(dic.get(), Join(records)), int32_t(std::size(kSources)));
    for (const char* s : kSources) EXPECT_EQ(Find(dic.get(), s), TranslationOf(s)) << s;
}

TEST(Image, EqualKeysLoadAsSeparateEntries) {
    DicPtr twice = NewDic();
    Add(twice.get(), "same", "one");
    Add(twice.get(), "same", "two");
    auto image = Save(twice.get());
    DicPtr dic = NewDic();
    ASSERT_EQ(Load(dic.get(), image), 2);
    // Two entries share the key, so Replace reports 2; both then carry the new translation and
    // save as identical records.
    ASSERT_EQ(Replace(dic.get(), "same", "both"), 2);
    auto records = ImageRecords(Save(dic.get()));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], records[1]);
    EXPECT_EQ(Find(dic.get(), "same"), "both");
}

TEST(Image, MixedOriginsAreSortedTogether) {
    DicPtr imageSource = NewDic();
    for (int i = 0; i < 4; ++i) Add(imageSource.get(), kSources[i], TranslationOf(kSources[i]));
    auto image = Save(imageSource.get());

    auto* mixed = static_cast<CSecDic*>(CreateSecDic());
    for (std::size_t i = 4; i < std::size(kSources); ++i) Add(mixed, kSources[i], TranslationOf(kSources[i]));
    // This lookup sorts the four added entries, so the unsorted state seen after Load comes from
    // the appended image records.
    EXPECT_EQ(Find(mixed, kSources[5]), TranslationOf(kSources[5]));
    ASSERT_TRUE(mixed->IsSorted());
    ASSERT_EQ(Load(mixed, image), 4);
    EXPECT_FALSE(mixed->IsSorted());
    for (const char* s : kSources) EXPECT_EQ(Find(mixed, s), TranslationOf(s)) << s;
    // The eight keys differ, so ascending order fixes the bytes completely, whichever entries were
    // added and whichever were loaded.
    EXPECT_EQ(ToHex(Save(mixed)), ToHex(Save(FilledDic().get())));
    delete mixed;
}

}  // namespace
