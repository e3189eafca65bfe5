#include "aes128.h"

#include <gtest/gtest.h>

#include "test_hex.h"

namespace {

struct AesVector {
    const char* source;
    const char* key;
    const char* plaintext;
    const char* ciphertext;
};

const AesVector kVectors[] = {
    {"FIPS 197 appendix B", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32"},
    {"FIPS 197 appendix C.1", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
};

TEST(Aes128, KnownAnswers) {
    for (const auto& v : kVectors) {
        Aes128Schedule schedule;
        Aes128ExpandKey(FromHex(v.key).data(), &schedule);
        auto block = FromHex(v.plaintext);
        uint8_t out[kAesBlockBytes];
        Aes128EncryptBlock(&schedule, block.data(), out);
        EXPECT_EQ(ToHex(out, sizeof out), v.ciphertext) << v.source;
        Aes128EncryptBlock(&schedule, block.data(), block.data());
        EXPECT_EQ(ToHex(block), v.ciphertext) << v.source << ", in place";
    }
}

TEST(Aes128, KeyExpansionLastRoundKey) {
    // FIPS 197 appendix A.1: w[40..43] for key 2b7e1516...
    Aes128Schedule schedule;
    Aes128ExpandKey(FromHex("2b7e151628aed2a6abf7158809cf4f3c").data(), &schedule);
    uint8_t last[16];
    for (int i = 0; i < 16; ++i) last[i] = uint8_t(schedule.roundKeys[40 + i / 4] >> (8 * (i % 4)));
    EXPECT_EQ(ToHex(last, 16), "d014f9a8c9ee2589e13f0cc8b6630ca6");
}

uint8_t Times2(uint8_t x) { return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1b : 0)); }

TEST(Aes128, TableRowsHoldTheSboxAndItsMultiples) {
    // S-box values from FIPS 197 figure 7.
    const struct { uint8_t x, s; } kSbox[] = {{0x00, 0x63}, {0x01, 0x7c}, {0x53, 0xed}, {0x9a, 0xb8}, {0xff, 0x16}};
    for (const auto& row : kSbox) EXPECT_EQ(kAesEncTable[row.x][1], row.s) << "S-box of " << int(row.x);

    bool seen[256] = {};
    for (int x = 0; x < 256; ++x) {
        const uint8_t* r = kAesEncTable[x];
        uint8_t s = r[1];
        EXPECT_FALSE(seen[s]) << "S-box value " << int(s) << " repeats at " << x;
        seen[s] = true;
        const uint8_t expected[8] = {0, s, s, uint8_t(Times2(s) ^ s), Times2(s), s, s, uint8_t(Times2(s) ^ s)};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(r[i], expected[i]) << "row " << x << ", byte " << i;
    }
}

}  // namespace
