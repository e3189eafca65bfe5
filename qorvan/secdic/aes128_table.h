// The portable AES engine's single lookup table, built at compile time from
// the S-box's definition. Row x is 0, s, s, 3s, 2s, s, s, 3s with s = S-box(x):
// a little-endian word read at offset 4, 3, 2 or 1 is x's SubBytes+MixColumns
// contribution from state row 0, 1, 2 or 3, and the byte at offset 1 is
// S-box(x). Internal to the portable engine (aes128_enc.cpp) and its test.
#ifndef QORVAN_SECDIC_AES128_TABLE_H
#define QORVAN_SECDIC_AES128_TABLE_H

#include <array>
#include <cstdint>

namespace aes128_table {

constexpr uint8_t Xtime(uint8_t x) { return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1b : 0)); }

constexpr uint8_t Rotl8(uint8_t x, int n) { return uint8_t((x << n) | (x >> (8 - n))); }

using Row = std::array<uint8_t, 8>;

// The S-box (multiplicative inverse in GF(2^8), then the affine map), walking
// the field with generator 3 and its inverse.
constexpr std::array<Row, 256> Build() {
    std::array<uint8_t, 256> sbox{};
    uint8_t p = 1, q = 1;
    do {
        p = uint8_t(p ^ Xtime(p));  // p *= 3
        q = uint8_t(q ^ (q << 1));  // q /= 3
        q = uint8_t(q ^ (q << 2));
        q = uint8_t(q ^ (q << 4));
        if (q & 0x80) q ^= 0x09;
        sbox[p] = uint8_t(q ^ Rotl8(q, 1) ^ Rotl8(q, 2) ^ Rotl8(q, 3) ^ Rotl8(q, 4) ^ 0x63);
    } while (p != 1);
    sbox[0] = 0x63;

    std::array<Row, 256> table{};
    for (int x = 0; x < 256; ++x) {
        const uint8_t s = sbox[x], s2 = Xtime(s), s3 = uint8_t(s2 ^ s);
        table[x] = {0, s, s, s3, s2, s, s, s3};
    }
    return table;
}

}  // namespace aes128_table

// Rows 8-aligned, so that no word read crosses a cache line.
alignas(8) inline constexpr std::array<aes128_table::Row, 256> kAesEncTable = aes128_table::Build();
static_assert(sizeof kAesEncTable == 256 * 8, "rows lie back to back");

#endif
