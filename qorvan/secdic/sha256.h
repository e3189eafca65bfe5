// SHA-256 (FIPS 180-4), incremental. The block compression uses the x86 SHA
// extensions when the CPU has them and portable code otherwise, chosen at the
// first hash.
#ifndef QORVAN_SECDIC_SHA256_H
#define QORVAN_SECDIC_SHA256_H

#include <cstddef>
#include <cstdint>

constexpr std::size_t kSha256DigestBytes = 32;
constexpr std::size_t kSha256BlockBytes = 64;

struct Sha256Context {
    uint32_t state[8];
    uint64_t totalBytes;
    uint8_t pending[kSha256BlockBytes];
};

enum class Sha256Engine { kPortable, kShaExtensions };

bool Sha256EngineAvailable(Sha256Engine engine);
// Makes every later hash use `engine`, for tests and benchmarks; false, and
// nothing changed, when this CPU lacks it.
bool Sha256UseEngine(Sha256Engine engine);
Sha256Engine Sha256ActiveEngine();

void Sha256Init(Sha256Context* ctx);
void Sha256Update(Sha256Context* ctx, const void* data, std::size_t len);
// Writes the standard big-endian digest and leaves ctx unusable until the next Init.
void Sha256Final(Sha256Context* ctx, uint8_t digest[kSha256DigestBytes]);

// The final state words H0..H7 of a one-shot hash, as the integers the standard
// defines (not serialised): what the dictionary derives its keys from.
void Sha256Words(const void* data, std::size_t len, uint32_t words[8]);
void Sha256(const void* data, std::size_t len, uint8_t digest[kSha256DigestBytes]);

#endif
