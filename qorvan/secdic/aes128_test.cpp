/*
 * Checks AES-128 key expansion and block encryption against published answers, and the engines
 * against each other. The TEST_P suites call the public functions with whichever engine is active.
 * The comparison test switches engines itself and, at its end, puts back the one it found. The
 * last test looks at the portable engine's lookup table directly, without going through a cipher
 * call.
 */
#include "aes128.h"

#include <gtest/gtest.h>

#include "aes128_table.h"
#include "aes128_test_engines.h"
#include "test_hex.h"

namespace {

// Key, plaintext and ciphertext are hexadecimal strings of 16 bytes each; source only labels a
// failure.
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

class Aes128 : public AesEngineTest {};
QORVAN_ON_EACH_AES_ENGINE(Aes128);

TEST_P(Aes128, KnownAnswers) {
    for (const auto& v : kVectors) {
        Aes128Schedule schedule;
        Aes128ExpandKey(FromHex(v.key).data(), &schedule);
        auto block = FromHex(v.plaintext);
        uint8_t out[kAesBlockBytes];
        Aes128EncryptBlock(&schedule, block.data(), out);
        EXPECT_EQ(ToHex(out, sizeof out), v.ciphertext) << v.source;
        // The in-place run comes second because it overwrites the plaintext.
        Aes128EncryptBlock(&schedule, block.data(), block.data());
        EXPECT_EQ(ToHex(block), v.ciphertext) << v.source << ", in place";
    }
}

TEST_P(Aes128, KeyExpansionRoundKeys) {
    // FIPS 197 appendix A.1 for key 2b7e1516...: w[4..7], the first expanded
    // round key, and w[40..43], the last.
    Aes128Schedule schedule;
    Aes128ExpandKey(FromHex("2b7e151628aed2a6abf7158809cf4f3c").data(), &schedule);
    auto roundKey = [&](int round) {
        uint8_t bytes[16];
        // Unpacks the little-endian words into the byte order of the standard. For round 1, byte 5
        // is in word 5, shifted down by 8.
        for (int i = 0; i < 16; ++i) bytes[i] = uint8_t(schedule.roundKeys[4 * round + i / 4] >> (8 * (i % 4)));
        return ToHex(bytes, 16);
    };
    EXPECT_EQ(roundKey(1), "a0fafe1788542cb123a339392a6c7605");
    EXPECT_EQ(roundKey(10), "d014f9a8c9ee2589e13f0cc8b6630ca6");
}

// Whatever engine expands a key, the other can use the schedule: both expand
// the same words and encrypt alike, over keys whose bytes take every value.
TEST(Aes128Engines, ExpandAndEncryptAlike) {
    const Aes128Engine before = Aes128ActiveEngine();
    if (!Aes128EngineAvailable(Aes128Engine::kAesInstructions)) GTEST_SKIP() << "this CPU lacks the AES instructions";
    uint32_t seed = 1;
    // The fixed seed makes a failure repeatable. Bits 16 to 23 are taken because the low bits of
    // such a generator repeat after short periods.
    auto next = [&seed] { return uint8_t((seed = seed * 1103515245u + 12345u) >> 16); };
    for (int trial = 0; trial < 512; ++trial) {
        uint8_t key[kAes128KeyBytes], block[kAesBlockBytes];
        for (auto& b : key) b = next();
        for (auto& b : block) b = next();
        Aes128Schedule schedules[2];
        uint8_t out[2][kAesBlockBytes];
        const Aes128Engine engines[2] = {Aes128Engine::kPortable, Aes128Engine::kAesInstructions};
        for (int e = 0; e < 2; ++e) {
            // Both schedules are expanded before either is used, as the next loop crosses them.
            Aes128UseEngine(engines[e]);
            Aes128ExpandKey(key, &schedules[e]);
        }
        for (int e = 0; e < 2; ++e) {
            Aes128UseEngine(engines[e]);
            // With e = 0 the portable code encrypts with the schedule that the AES instructions
            // expanded, and with e = 1 the other way round.
            Aes128EncryptBlock(&schedules[1 - e], block, out[e]);
        }
        for (int w = 0; w < 4 * (kAes128Rounds + 1); ++w) {
            ASSERT_EQ(schedules[0].roundKeys[w], schedules[1].roundKeys[w])
                << "key " << ToHex(key, sizeof key) << ", word " << w;
        }
        EXPECT_EQ(ToHex(out[0], kAesBlockBytes), ToHex(out[1], kAesBlockBytes)) << "key " << ToHex(key, sizeof key);
    }
    // The choice is process-wide and would otherwise carry over into later tests.
    Aes128UseEngine(before);
}

// Doubling in the AES field, written out here so that the table is not checked with its own
// helper: 0x57 gives 0xae, and 0x80 gives 0x1b.
uint8_t Times2(uint8_t x) { return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1b : 0)); }

TEST(Aes128Table, RowsHoldTheSboxAndItsMultiples) {
    // S-box values from FIPS 197 figure 7.
    const struct { uint8_t x, s; } kSbox[] = {{0x00, 0x63}, {0x01, 0x7c}, {0x53, 0xed}, {0x9a, 0xb8}, {0xff, 0x16}};
    for (const auto& row : kSbox) EXPECT_EQ(kAesEncTable[row.x][1], row.s) << "S-box of " << int(row.x);

    // 256 rows without a repeated value mean that the S-box takes each byte value exactly once.
    bool seen[256] = {};
    for (int x = 0; x < 256; ++x) {
        const auto& r = kAesEncTable[std::size_t(x)];
        uint8_t s = r[1];
        EXPECT_FALSE(seen[s]) << "S-box value " << int(s) << " repeats at " << x;
        seen[s] = true;
        // For s = 0x63 the double is 0xc6 and the triple 0xa5, so row 0 is 00 63 63 a5 c6 63 63
        // a5.
        const uint8_t expected[8] = {0, s, s, uint8_t(Times2(s) ^ s), Times2(s), s, s, uint8_t(Times2(s) ^ s)};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(r[i], expected[i]) << "row " << x << ", byte " << i;
    }
}

}  // namespace
