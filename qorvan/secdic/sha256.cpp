#include "sha256.h"

#include <cstring>

namespace {

constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr uint32_t kInitialState[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline uint32_t LoadBe32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void StoreBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Message schedule kept as a rolling window of 16 words; the rounds are fully
// unrolled with the eight working variables renamed instead of shifted.
#define SHA256_SIGMA0(x) (Rotr(x, 2) ^ Rotr(x, 13) ^ Rotr(x, 22))
#define SHA256_SIGMA1(x) (Rotr(x, 6) ^ Rotr(x, 11) ^ Rotr(x, 25))
#define SHA256_GAMMA0(x) (Rotr(x, 7) ^ Rotr(x, 18) ^ ((x) >> 3))
#define SHA256_GAMMA1(x) (Rotr(x, 17) ^ Rotr(x, 19) ^ ((x) >> 10))
#define SHA256_CH(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define SHA256_MAJ(x, y, z) (((x) & (y)) | ((z) & ((x) | (y))))

#define SHA256_ROUND(a, b, c, d, e, f, g, h, i, wi)                                  \
    do {                                                                             \
        uint32_t t1 = h + SHA256_SIGMA1(e) + SHA256_CH(e, f, g) + kRoundConstants[i] + (wi); \
        uint32_t t2 = SHA256_SIGMA0(a) + SHA256_MAJ(a, b, c);                        \
        d += t1;                                                                     \
        h = t1 + t2;                                                                 \
    } while (0)

#define SHA256_EXPAND(j) \
    (w[(j) & 15] += SHA256_GAMMA1(w[((j) - 2) & 15]) + w[((j) - 7) & 15] + SHA256_GAMMA0(w[((j) - 15) & 15]))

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

void CompressBlocks(uint32_t state[8], const uint8_t* data, std::size_t blocks) {
    while (blocks--) {
        uint32_t w[16];
        for (int j = 0; j < 16; ++j) w[j] = LoadBe32(data + 4 * j);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        SHA256_EIGHT_ROUNDS(0, SHA256_LOADED);
        SHA256_EIGHT_ROUNDS(8, SHA256_LOADED);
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

void FinishWords(Sha256Context* ctx) {
    std::size_t used = std::size_t(ctx->totalBytes % kSha256BlockBytes);
    uint64_t bitLength = ctx->totalBytes * 8;
    ctx->pending[used++] = 0x80;
    if (used > kSha256BlockBytes - 8) {
        std::memset(ctx->pending + used, 0, kSha256BlockBytes - used);
        CompressBlocks(ctx->state, ctx->pending, 1);
        used = 0;
    }
    std::memset(ctx->pending + used, 0, kSha256BlockBytes - 8 - used);
    StoreBe32(ctx->pending + 56, uint32_t(bitLength >> 32));
    StoreBe32(ctx->pending + 60, uint32_t(bitLength));
    CompressBlocks(ctx->state, ctx->pending, 1);
}

}  // namespace

void Sha256Init(Sha256Context* ctx) {
    std::memcpy(ctx->state, kInitialState, sizeof kInitialState);
    ctx->totalBytes = 0;
}

void Sha256Update(Sha256Context* ctx, const void* data, std::size_t len) {
    if (len == 0) return;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    std::size_t used = std::size_t(ctx->totalBytes % kSha256BlockBytes);
    ctx->totalBytes += len;
    if (used != 0) {
        std::size_t take = kSha256BlockBytes - used;
        if (take > len) take = len;
        std::memcpy(ctx->pending + used, in, take);
        in += take;
        len -= take;
        if (used + take < kSha256BlockBytes) return;
        CompressBlocks(ctx->state, ctx->pending, 1);
    }
    CompressBlocks(ctx->state, in, len / kSha256BlockBytes);
    in += len - len % kSha256BlockBytes;
    std::memcpy(ctx->pending, in, len % kSha256BlockBytes);
}

void Sha256Final(Sha256Context* ctx, uint8_t digest[kSha256DigestBytes]) {
    FinishWords(ctx);
    for (int j = 0; j < 8; ++j) StoreBe32(digest + 4 * j, ctx->state[j]);
}

void Sha256Words(const void* data, std::size_t len, uint32_t words[8]) {
    Sha256Context ctx;
    Sha256Init(&ctx);
    Sha256Update(&ctx, data, len);
    FinishWords(&ctx);
    std::memcpy(words, ctx.state, sizeof ctx.state);
}

void Sha256(const void* data, std::size_t len, uint8_t digest[kSha256DigestBytes]) {
    Sha256Context ctx;
    Sha256Init(&ctx);
    Sha256Update(&ctx, data, len);
    Sha256Final(&ctx, digest);
}
