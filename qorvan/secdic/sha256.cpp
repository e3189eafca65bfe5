#include "sha256.h"

#include <atomic>
#include <cstring>

#include "byte_order.h"
#include "sha256_compress.h"

namespace {

// FIPS 180-4, 5.3.3.
constexpr uint32_t kInitialState[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

using CompressFunction = void (*)(uint32_t state[8], const uint8_t* data, std::size_t blocks);

CompressFunction CompressFor(Sha256Engine engine) {
#ifdef QORVAN_SHA256_X86
    if (engine == Sha256Engine::kShaExtensions) return Sha256CompressShaExtensions;
#endif
    (void)engine;
    return Sha256CompressPortable;
}

void CompressChoosingEngine(uint32_t state[8], const uint8_t* data, std::size_t blocks);

// Starts at the chooser, which replaces itself on the first hash. Both values
// are complete functions, so a relaxed load is enough on any thread.
std::atomic<CompressFunction> g_compress{CompressChoosingEngine};

Sha256Engine BestEngine() {
    return Sha256EngineAvailable(Sha256Engine::kShaExtensions) ? Sha256Engine::kShaExtensions
                                                               : Sha256Engine::kPortable;
}

void CompressChoosingEngine(uint32_t state[8], const uint8_t* data, std::size_t blocks) {
    CompressFunction chosen = CompressFor(BestEngine());
    CompressFunction expected = CompressChoosingEngine;
    g_compress.compare_exchange_strong(expected, chosen, std::memory_order_relaxed);
    chosen(state, data, blocks);
}

inline void CompressBlocks(uint32_t state[8], const uint8_t* data, std::size_t blocks) {
    if (blocks != 0) g_compress.load(std::memory_order_relaxed)(state, data, blocks);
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

bool Sha256EngineAvailable(Sha256Engine engine) {
    switch (engine) {
        case Sha256Engine::kPortable:
            return true;
        case Sha256Engine::kShaExtensions:
#ifdef QORVAN_SHA256_X86
            return Sha256CpuHasShaExtensions();
#else
            return false;
#endif
    }
    return false;
}

bool Sha256UseEngine(Sha256Engine engine) {
    if (!Sha256EngineAvailable(engine)) return false;
    g_compress.store(CompressFor(engine), std::memory_order_relaxed);
    return true;
}

Sha256Engine Sha256ActiveEngine() {
    const CompressFunction current = g_compress.load(std::memory_order_relaxed);
    if (current == CompressChoosingEngine) return BestEngine();
    return current == Sha256CompressPortable ? Sha256Engine::kPortable : Sha256Engine::kShaExtensions;
}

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
