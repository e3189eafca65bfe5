// SHA-256 block compression in portable C++.
#include "byte_order.h"
#include "sha256_compress.h"

namespace {

// n must be from 1 to 31; for 0 the left shift by 32 would be undefined.
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Message schedule kept as a rolling window of 16 words; the rounds are fully
// unrolled with the eight working variables renamed instead of shifted.
#define SHA256_SIGMA0(x) (Rotr(x, 2) ^ Rotr(x, 13) ^ Rotr(x, 22))
#define SHA256_SIGMA1(x) (Rotr(x, 6) ^ Rotr(x, 11) ^ Rotr(x, 25))
#define SHA256_GAMMA0(x) (Rotr(x, 7) ^ Rotr(x, 18) ^ ((x) >> 3))
#define SHA256_GAMMA1(x) (Rotr(x, 17) ^ Rotr(x, 19) ^ ((x) >> 10))
// Takes the bit of y where x has a 1 and the bit of z where it has a 0.
#define SHA256_CH(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define SHA256_MAJ(x, y, z) (((x) & (y)) | ((z) & ((x) | (y))))

// Changes only d and h, which is why the next round can rename the variables instead of moving
// them. The argument wi must appear exactly once, because SHA256_EXPAND modifies the window.
#define SHA256_ROUND(a, b, c, d, e, f, g, h, i, wi)                                  \
    do {                                                                             \
        uint32_t t1 = h + SHA256_SIGMA1(e) + SHA256_CH(e, f, g) + kSha256RoundConstants[i] + (wi); \
        uint32_t t2 = SHA256_SIGMA0(a) + SHA256_MAJ(a, b, c);                        \
        d += t1;                                                                     \
        h = t1 + t2;                                                                 \
    } while (0)

// Slot j & 15 still holds word j - 16, so adding the other three terms completes the recurrence in
// place. For j = 16, slot 0 gains from slots 14, 9 and 1. Each j must be expanded once, in
// ascending order.
#define SHA256_EXPAND(j) \
    (w[(j) & 15] += SHA256_GAMMA1(w[((j) - 2) & 15]) + w[((j) - 7) & 15] + SHA256_GAMMA0(w[((j) - 15) & 15]))

// The names rotate by one place per round and are back where they began after eight, so these
// groups can follow one another.
#define SHA256_EIGHT_ROUNDS(i, W)                            \
    SHA256_ROUND(a, b, c, d, e, f, g, h, (i) + 0, W((i) + 0)); \
    SHA256_ROUND(h, a, b, c, d, e, f, g, (i) + 1, W((i) + 1)); \
    SHA256_ROUND(g, h, a, b, c, d, e, f, (i) + 2, W((i) + 2)); \
    SHA256_ROUND(f, g, h, a, b, c, d, e, (i) + 3, W((i) + 3)); \
    SHA256_ROUND(e, f, g, h, a, b, c, d, (i) + 4, W((i) + 4)); \
    SHA256_ROUND(d, e, f, g, h, a, b, c, (i) + 5, W((i) + 5)); \
    SHA256_ROUND(c, d, e, f, g, h, a, b, (i) + 6, W((i) + 6)); \
    SHA256_ROUND(b, c, d, e, f, g, h, a, (i) + 7, W((i) + 7))

#define SHA256_LOADED(j) (w[j])

}  // namespace

void Sha256CompressPortable(uint32_t state[8], const uint8_t* data, std::size_t blocks) {
    while (blocks--) {
        uint32_t w[16];
        for (int j = 0; j < 16; ++j) w[j] = LoadBe32(data + 4 * j);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        SHA256_EIGHT_ROUNDS(0, SHA256_LOADED);
        SHA256_EIGHT_ROUNDS(8, SHA256_LOADED);
        // The 16 loaded words are used up here; later rounds compute theirs.
        SHA256_EIGHT_ROUNDS(16, SHA256_EXPAND);
        SHA256_EIGHT_ROUNDS(24, SHA256_EXPAND);
        SHA256_EIGHT_ROUNDS(32, SHA256_EXPAND);
        SHA256_EIGHT_ROUNDS(40, SHA256_EXPAND);
        SHA256_EIGHT_ROUNDS(48, SHA256_EXPAND);
        SHA256_EIGHT_ROUNDS(56, SHA256_EXPAND);
        state[0] += a; state[1] += b; state[2] += c; state[3] += d;
        state[4] += e; state[5] += f; state[6] += g; state[7] += h;
        data += kSha256BlockBytes;
    }
}
