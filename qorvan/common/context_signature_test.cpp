/*
 * Formats 32 bytes as a signature and parses the text back, then feeds the parser texts that come
 * close to a signature but break its form. The first test checks both directions against the same
 * written-out strings, so a mistake made alike in both would still show. In both tests a row's
 * name goes into the failure message.
 */
#include "context_signature.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ContextSignature, UpperCaseHexOfThirtyTwoBytesInMemoryOrder) {
    const struct {
        const char* name;
        uint8_t first;
        uint8_t step;
        const char* expected;
    } kCases[] = {
        {"terminator then 01 02 ...", 0x00, 0x01,
         "//000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"},
        {"high bytes", 0xAB, 0x11,
         "//ABBCCDDEEF00112233445566778899AABBCCDDEEFF102132435465768798A9BA"},
    };
    for (const auto& c : kCases) {
        uint8_t bytes[kSignedBytes];
        // The sum wraps at 256: in the second row 0xAB + 5 * 0x11 is 0x100, stored as 00.
        for (int i = 0; i < kSignedBytes; ++i) bytes[i] = uint8_t(c.first + i * c.step);
        char out[kContextSignatureLength + 2];
        // Sits just after the 67 bytes the formatter may fill.
        out[kContextSignatureLength + 1] = 'X';
        EXPECT_EQ(FormatContextSignature(bytes, out), 66) << c.name;
        EXPECT_EQ(std::string(out), c.expected) << c.name;
        EXPECT_EQ(out[kContextSignatureLength + 1], 'X') << c.name << ": wrote past the NUL";
        uint8_t parsed[kSignedBytes] = {};
        EXPECT_TRUE(ParseContextSignature(c.expected, parsed)) << c.name;
        EXPECT_EQ(std::string(parsed, parsed + kSignedBytes), std::string(bytes, bytes + kSignedBytes)) << c.name;
    }
}

// Only what the game itself writes parses: a look-alike never matches a line.
TEST(ContextSignature, ParsesNothingButItsOwnForm) {
    // 66 characters, as is each row below, so the parser's fixed reads stay inside every string.
    const std::string good = "//00" + std::string(62, 'A');
    const struct {
        const char* name;
        std::string text;
    } kCases[] = {
        {"lower case", "//00" + std::string(62, 'a')},
        {"a letter past F", "//00" + std::string(61, 'A') + "G"},
        {"a space for a digit", "//00 " + std::string(61, 'A')},
        {"one slash", "/000" + std::string(62, 'A')},
        {"no slashes", "0000" + std::string(62, 'A')},
    };
    uint8_t bytes[kSignedBytes];
    ASSERT_TRUE(ParseContextSignature(good.c_str(), bytes));
    for (const auto& c : kCases) EXPECT_FALSE(ParseContextSignature(c.text.c_str(), bytes)) << c.name;
}

}  // namespace
