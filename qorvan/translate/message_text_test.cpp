#include "message_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(IsShiftJisText, ClassifiesByTheFirstByteThatDecides) {
    const struct {
        const char* name;
        std::string text;
        bool shiftJis;
    } kCases[] = {
        {"empty", "", false},
        {"ASCII", "Save the game?", false},
        {"Shift-JIS lead 0x82", "\x82\xa0\x82\xa2", true},
        {"Shift-JIS after ASCII", "File: \x83\x74\x83\x40", true},
        {"lead 0x80", "\x80", true},
        {"lead 0x9F", "\x9f\x40", true},
        {"Shift-JIS with leads from 0xE0 only", "\xe0\x40\xea\x9f", false},
        {"trail byte 0x80-0x9F is skipped", "\xa4\x82", false},
        {"GBK", "\xc4\xe3\xba\xc3", false},
        {"GBK then a lead byte", "\xc4\xe3\x82\xa0", true},
        {"lone 0xA0+ byte before the terminator", "ab\xc4", false},
    };
    for (const auto& c : kCases) EXPECT_EQ(IsShiftJisText(c.text.c_str()), c.shiftJis) << c.name;
}

// A trail-starting byte right before the terminator must not make the walk
// step over it: the byte after the terminator decides nothing.
TEST(IsShiftJisText, StopsAtTheTerminator) {
    const char text[] = {'a', '\xc4', '\0', '\x82', '\0'};
    EXPECT_FALSE(IsShiftJisText(text));
}

}  // namespace
