#include "rules/gbk.h"

#include <gtest/gtest.h>

using namespace qvdict::rules;

namespace {

// The same table in both builds: glibc's CP936 natively, Windows' code page 936 under Wine.
TEST(Gbk, CodePage936Characters) {
    const struct {
        char32_t c;
        int bytes;
    } kCases[] = {
        {U'A', 1},      {0x4F60, 2},  // 你
        {0x00B7, 2},                  // middle dot
        {0x20AC, 1},                  // euro sign, 0x80
        {0x3002, 2},    {0xFF01, 2}, {0x2014, 2}, {0x3042, 2},
        {0x30FB, 0},                  // katakana middle dot
        {0x301C, 0},    {0xAC00, 0}, {0x2665, 0}, {0xFFFD, 0},
        {0x1F600, 0},                 // beyond the Basic Multilingual Plane
        {0xE000, 2},                  // private use: a user-defined GBK code
    };
    for (const auto& row : kCases) {
        EXPECT_EQ(GbkBytes(row.c), row.bytes) << "U+" << std::hex << unsigned(row.c);
    }
}

}  // namespace
