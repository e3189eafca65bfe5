// AES-128 encryption and key expansion in portable C++, on the single table.
#include "aes128_engines.h"

#include <array>
#include <cstring>

#include "byte_order.h"

namespace {

constexpr uint8_t Xtime(uint8_t x) { return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1b : 0)); }

constexpr uint8_t Rotl8(uint8_t x, int n) { return uint8_t((x << n) | (x >> (8 - n))); }

// Builds the S-box from its definition (multiplicative inverse in GF(2^8), then
// the affine map), walking the field with generator 3 and its inverse.
constexpr std::array<std::array<uint8_t, 8>, 256> BuildTable() {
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

    std::array<std::array<uint8_t, 8>, 256> table{};
    for (int x = 0; x < 256; ++x) {
        uint8_t s = sbox[x], s2 = Xtime(s), s3 = uint8_t(s2 ^ s);
        table[x] = {0, s, s, s3, s2, s, s, s3};
    }
    return table;
}

constexpr auto kTable = BuildTable();

// A little-endian word in one load: on the hot path of every round.
inline uint32_t TableWord(uint8_t x, int offset) {
    uint32_t w;
    std::memcpy(&w, &kAesEncTable[x][offset], 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap32(w);
#endif
    return w;
}

inline uint8_t Sbox(uint8_t x) { return kAesEncTable[x][1]; }

inline uint32_t SubWord(uint32_t w) {
    return uint32_t(Sbox(uint8_t(w))) | (uint32_t(Sbox(uint8_t(w >> 8))) << 8) |
           (uint32_t(Sbox(uint8_t(w >> 16))) << 16) | (uint32_t(Sbox(uint8_t(w >> 24))) << 24);
}

}  // namespace

// Stored as bytes so that every offset of a row can be read as a word.
alignas(8) const uint8_t kAesEncTable[256][8] = {
#define AES_ROW(x) {kTable[x][0], kTable[x][1], kTable[x][2], kTable[x][3], \
                    kTable[x][4], kTable[x][5], kTable[x][6], kTable[x][7]}
#define AES_ROWS4(x) AES_ROW(x), AES_ROW(x + 1), AES_ROW(x + 2), AES_ROW(x + 3)
#define AES_ROWS16(x) AES_ROWS4(x), AES_ROWS4(x + 4), AES_ROWS4(x + 8), AES_ROWS4(x + 12)
#define AES_ROWS64(x) AES_ROWS16(x), AES_ROWS16(x + 16), AES_ROWS16(x + 32), AES_ROWS16(x + 48)
    AES_ROWS64(0), AES_ROWS64(64), AES_ROWS64(128), AES_ROWS64(192),
#undef AES_ROWS64
#undef AES_ROWS16
#undef AES_ROWS4
#undef AES_ROW
};

void Aes128ExpandKeyPortable(const uint8_t key[kAes128KeyBytes], Aes128Schedule* schedule) {
    uint32_t* rk = schedule->roundKeys;
    for (int i = 0; i < 4; ++i) rk[i] = LoadLe32(key + 4 * i);
    uint8_t rcon = 1;
    for (int i = 4; i < 4 * (kAes128Rounds + 1); ++i) {
        uint32_t t = rk[i - 1];
        if (i % 4 == 0) {
            // RotWord on a little-endian column word is a right rotation by 8.
            t = SubWord((t >> 8) | (t << 24)) ^ rcon;
            rcon = Xtime(rcon);
        }
        rk[i] = rk[i - 4] ^ t;
    }
}

void Aes128EncryptBlockPortable(const Aes128Schedule* schedule, const uint8_t in[kAesBlockBytes],
                                uint8_t out[kAesBlockBytes]) {
    const uint32_t* rk = schedule->roundKeys;
    uint32_t s0 = LoadLe32(in) ^ rk[0];
    uint32_t s1 = LoadLe32(in + 4) ^ rk[1];
    uint32_t s2 = LoadLe32(in + 8) ^ rk[2];
    uint32_t s3 = LoadLe32(in + 12) ^ rk[3];

    // ShiftRows takes row r of output column c from input column c + r.
#define AES_COLUMN(a, b, c, d, k) \
    (TableWord(uint8_t(a), 4) ^ TableWord(uint8_t((b) >> 8), 3) ^ \
     TableWord(uint8_t((c) >> 16), 2) ^ TableWord(uint8_t((d) >> 24), 1) ^ (k))
    for (int round = 1; round < kAes128Rounds; ++round) {
        rk += 4;
        uint32_t t0 = AES_COLUMN(s0, s1, s2, s3, rk[0]);
        uint32_t t1 = AES_COLUMN(s1, s2, s3, s0, rk[1]);
        uint32_t t2 = AES_COLUMN(s2, s3, s0, s1, rk[2]);
        uint32_t t3 = AES_COLUMN(s3, s0, s1, s2, rk[3]);
        s0 = t0; s1 = t1; s2 = t2; s3 = t3;
    }
#undef AES_COLUMN

    rk += 4;
#define AES_LAST_COLUMN(a, b, c, d, k) \
    ((uint32_t(Sbox(uint8_t(a))) | (uint32_t(Sbox(uint8_t((b) >> 8))) << 8) | \
      (uint32_t(Sbox(uint8_t((c) >> 16))) << 16) | (uint32_t(Sbox(uint8_t((d) >> 24))) << 24)) ^ (k))
    uint32_t t0 = AES_LAST_COLUMN(s0, s1, s2, s3, rk[0]);
    uint32_t t1 = AES_LAST_COLUMN(s1, s2, s3, s0, rk[1]);
    uint32_t t2 = AES_LAST_COLUMN(s2, s3, s0, s1, rk[2]);
    uint32_t t3 = AES_LAST_COLUMN(s3, s0, s1, s2, rk[3]);
#undef AES_LAST_COLUMN
    StoreLe32(out, t0);
    StoreLe32(out + 4, t1);
    StoreLe32(out + 8, t2);
    StoreLe32(out + 12, t3);
}
