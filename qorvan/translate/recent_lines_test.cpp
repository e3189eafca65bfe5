/*
 * Checks the ring of recent lines and the sum that shortens them for display. The fixture gives a
 * test its own ring with slots already created, and Record feeds it u16 strings as the hook would
 * feed UTF-16 units. SlotText then reads a slot back up to its 0, so order, wrap-around and the
 * choice of lines are checked on the stored text. The cut is a plain function of lengths and
 * budget and needs no ring.
 */
#include "recent_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string SlotText(const RecentLineRing& ring, int slot) { return std::u16string(reinterpret_cast<const char16_t*>(ring.slots[slot])); }

void Record(RecentLineRing* ring, const std::u16string& line) {
    RecordRecentLine(ring, reinterpret_cast<const uint16_t*>(line.data()), int(line.size()));
}

class RecentLinesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CreateRecentLineSlots(&ring_)); }
    // This ring belongs to the test and is freed here, unlike the shared one. Slots that were
    // never created are null, which free accepts.
    void TearDown() override {
        for (uint16_t* slot : ring_.slots) std::free(slot);
    }
    RecentLineRing ring_ = {};
};

TEST_F(RecentLinesTest, SlotsStartEmptyAndAreCreatedOnce) {
    uint16_t* first = ring_.slots[0];
    ASSERT_TRUE(CreateRecentLineSlots(&ring_));
    EXPECT_EQ(ring_.slots[0], first);
    for (int i = 0; i < kRecentLineSlots; ++i) EXPECT_EQ(SlotText(ring_, i), u"") << "slot " << i;
}

TEST_F(RecentLinesTest, SlotOrderWrapsAfterTwelve) {
    for (int i = 1; i <= 13; ++i) Record(&ring_, u"x\u3042" + std::u16string(std::size_t(i), u'a'));
    EXPECT_EQ(ring_.index, 1);
    EXPECT_EQ(SlotText(ring_, 1), u"x\u3042aaaaaaaaaaaaa") << "the 13th overwrote the 1st";
    EXPECT_EQ(SlotText(ring_, 0), u"x\u3042aaaaaaaaaaaa") << "the 12th";
    EXPECT_EQ(SlotText(ring_, 2), u"x\u3042aa") << "the 2nd";
    EXPECT_EQ(RecentLineSlot(ring_, 0), 2) << "oldest";
    EXPECT_EQ(RecentLineSlot(ring_, 11), 1) << "newest";
}

TEST_F(RecentLinesTest, WhichLinesAreRecorded) {
    const struct {
        const char* name;
        std::u16string line;
        bool recorded;
    } kCases[] = {
        {"ASCII only", u"plain text", false},
        {"non-ASCII only as first unit", u"\u3042bc", false},
        {"one character", u"\u3042", false},
        {"non-ASCII second unit", u"a\u3042", true},
        {"0x80 exactly", u"a\u0080", true},
        {"0x7F is ASCII", u"a\u007F", false},
        {"full length", std::u16string(kRecentLineUnits, u'\u3042'), true},
        {"too long", std::u16string(kRecentLineUnits + 1, u'\u3042'), false},
    };
    for (const auto& c : kCases) {
        int before = ring_.index;
        Record(&ring_, c.line);
        // One recorded line moves the index by one slot of twelve, so a changed index means the
        // line was taken. The ring is not reset between cases.
        EXPECT_EQ(ring_.index != before, c.recorded) << c.name;
        if (c.recorded) {
            EXPECT_EQ(SlotText(ring_, ring_.index), c.line) << c.name;
        }
    }
}

TEST(RecentLines, NothingIsRecordedBeforeTheSlotsExist) {
    RecentLineRing ring = {};
    Record(&ring, u"a\u3042");
    EXPECT_EQ(ring.index, 0);
}

TEST(RecentLineCut, LongestCutThatFits) {
    const struct {
        const char* name;
        int lengths[kRecentLineSlots];
        int budget;
        int cut;
    } kCases[] = {
        {"all empty", {}, 0, kRecentLineUnits},
        {"all full, room for all", {500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500}, 6000, 500},
        {"all full, one unit short", {500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500}, 5999, 499},
        {"all full, the box's room", {500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500}, 1850, 154},
        {"short lines stay whole", {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 500}, 200, 90},
        {"one long line among empty ones", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 500}, 300, 300},
        {"no room", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0},
        {"less than none", {}, -5, 0},
    };
    // The cut applies to each line separately: for 1850 units, 12 lines of 154 take 1848 and 155
    // would take 1860. With eleven lines of 10 and a budget of 200, the long line gets 200 - 110 =
    // 90.
    for (const auto& c : kCases) EXPECT_EQ(RecentLineCut(c.lengths, c.budget), c.cut) << c.name;
}

}  // namespace
