// AES-128 encryption and key expansion in portable C++, on the single table.
#include "aes128_engines.h"

#include <cstring>

#include "aes128_table.h"
#include "byte_order.h"

namespace {

using aes128_table::Xtime;

// A little-endian word in one load: on the hot path of every round.
inline uint32_t TableWord(uint8_t x, int offset) {
    // Offsets 1 to 3 are not aligned for a 32-bit load, so the bytes are copied. For x = 0 the row
    // is 00 63 63 a5 c6 63 63 a5, and offset 4 gives 0xa56363c6.
    uint32_t w;
    std::memcpy(&w, &kAesEncTable[x][offset], 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    // The row's bytes are laid out for little-endian reading, so a big-endian load has to be
    // reversed.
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

void Aes128ExpandKeyPortable(const uint8_t key[kAes128KeyBytes], Aes128Schedule* schedule) {
    uint32_t* rk = schedule->roundKeys;
    // The first four words are the key itself; each later word needs the one before it and the one
    // four back.
    for (int i = 0; i < 4; ++i) rk[i] = LoadLe32(key + 4 * i);
    uint8_t rcon = 1;
    for (int i = 4; i < 4 * (kAes128Rounds + 1); ++i) {
        uint32_t t = rk[i - 1];
        if (i % 4 == 0) {
            // RotWord on a little-endian column word is a right rotation by 8.
            t = SubWord((t >> 8) | (t << 24)) ^ rcon;
            // Used ten times, for i = 4, 8, ... 40. It doubles from 1 to 0x80, then the field
            // reduction makes it 0x1b and 0x36. It goes into the low byte, which is the first byte
            // of a column.
            rcon = Xtime(rcon);
        }
        rk[i] = rk[i - 4] ^ t;
    }
}

void Aes128EncryptBlockPortable(const Aes128Schedule* schedule, const uint8_t in[kAesBlockBytes],
                                uint8_t out[kAesBlockBytes]) {
    const uint32_t* rk = schedule->roundKeys;
    // The whole input is read before anything is stored, which is what lets in and out be the same
    // block.
    uint32_t s0 = LoadLe32(in) ^ rk[0];
    uint32_t s1 = LoadLe32(in + 4) ^ rk[1];
    uint32_t s2 = LoadLe32(in + 8) ^ rk[2];
    uint32_t s3 = LoadLe32(in + 12) ^ rk[3];

    // ShiftRows takes row r of output column c from input column c + r.
#define AES_COLUMN(a, b, c, d, k) \
    (TableWord(uint8_t(a), 4) ^ TableWord(uint8_t((b) >> 8), 3) ^ \
     TableWord(uint8_t((c) >> 16), 2) ^ TableWord(uint8_t((d) >> 24), 1) ^ (k))
    // Nine full rounds; the tenth follows separately.
    for (int round = 1; round < kAes128Rounds; ++round) {
        rk += 4;
        // Each new column draws on all four old ones, so the results wait in t0 to t3 until the
        // last is computed.
        uint32_t t0 = AES_COLUMN(s0, s1, s2, s3, rk[0]);
        uint32_t t1 = AES_COLUMN(s1, s2, s3, s0, rk[1]);
        uint32_t t2 = AES_COLUMN(s2, s3, s0, s1, rk[2]);
        uint32_t t3 = AES_COLUMN(s3, s0, s1, s2, rk[3]);
        s0 = t0; s1 = t1; s2 = t2; s3 = t3;
    }
#undef AES_COLUMN

    // Now at words 40 to 43. The last round has no MixColumns, so it takes plain S-box bytes in
    // place of table words.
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
