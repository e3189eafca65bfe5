/*
 * Checks the formatter's text, returned length and write bounds on two generated byte sequences.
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
        // The cast keeps the low eight bits, so the second case wraps: at i = 5, 0xAB + 5 * 0x11
        // is 0x100, stored as 00.
        for (int i = 0; i < kSignedBytes; ++i) bytes[i] = uint8_t(c.first + i * c.step);
        // One byte beyond the NUL holds a marker that an overrun would change.
        char out[kContextSignatureLength + 2];
        out[kContextSignatureLength + 1] = 'X';
        EXPECT_EQ(FormatContextSignature(bytes, out), 66) << c.name;
        EXPECT_EQ(std::string(out), c.expected) << c.name;
        EXPECT_EQ(out[kContextSignatureLength + 1], 'X') << c.name << ": wrote past the NUL";
    }
}

}  // namespace
