/*
 * Computes SHA-256 over input that may arrive in pieces, passing whole blocks to the engine that
 * g_engine has active. Init sets the starting state, Update compresses full blocks and keeps the
 * remainder in pending, and FinishWords pads and compresses the rest; Final then writes the state
 * as big-endian bytes, while Sha256Words copies it as integers. How full pending is follows from
 * totalBytes modulo 64. The choice of engine is shared by all contexts.
 */
#include "sha256.h"

#include <cstring>

#include "byte_order.h"
#include "engine_choice.h"
#include "sha256_compress.h"

namespace {

// FIPS 180-4, 5.3.3.
constexpr uint32_t kInitialState[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

struct EngineOps {
    Sha256Engine engine;
    bool (*available)();
    void (*compress)(uint32_t state[8], const uint8_t* data, std::size_t blocks);
};

constexpr EngineOps kPortable = {Sha256Engine::kPortable, EngineRunsEverywhere, Sha256CompressPortable};
#ifdef QORVAN_X86
constexpr EngineOps kShaExtensions = {Sha256Engine::kShaExtensions, X86HasShaExtensions,
                                      Sha256CompressShaExtensions};
#endif

constexpr const EngineOps* kEngines[] = QORVAN_ENGINES(kShaExtensions, kPortable);

EngineChoice<EngineOps> g_engine(kEngines);

inline void CompressBlocks(uint32_t state[8], const uint8_t* data, std::size_t blocks) {
    // Update often arrives here without a full block, and then no engine is needed.
    if (blocks != 0) g_engine.Active().compress(state, data, blocks);
}

// Appends 0x80, zeros and the length in bits as a big-endian 64-bit number. After 55 bytes the
// marker is byte 56 and the length still fits; after 56 bytes it does not, so that block is closed
// with zeros and a second one carries the length 448.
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

bool Sha256EngineAvailable(Sha256Engine engine) { return g_engine.Available(engine); }

bool Sha256UseEngine(Sha256Engine engine) { return g_engine.Use(engine); }

Sha256Engine Sha256ActiveEngine() { return g_engine.Active().engine; }

void Sha256Init(Sha256Context* ctx) {
    std::memcpy(ctx->state, kInitialState, sizeof kInitialState);
    ctx->totalBytes = 0;
}

void Sha256Update(Sha256Context* ctx, const void* data, std::size_t len) {
    if (len == 0) return;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    std::size_t used = std::size_t(ctx->totalBytes % kSha256BlockBytes);
    // Must come after used is computed, which depends on the old total.
    ctx->totalBytes += len;
    if (used != 0) {
        std::size_t take = kSha256BlockBytes - used;
        if (take > len) take = len;
        std::memcpy(ctx->pending + used, in, take);
        in += take;
        len -= take;
        // The block is still not full, so all input has been taken and must wait in pending.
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
