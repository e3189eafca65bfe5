// AES-128 block encryption (FIPS 197), forward direction only: the dictionary
// runs every cipher operation in CFB mode, which never needs the inverse cipher.
// The work runs on the x86 AES instructions when the CPU has them and on
// portable table code otherwise, chosen at the first use.
#ifndef QORVAN_SECDIC_AES128_H
#define QORVAN_SECDIC_AES128_H

#include <cstdint>

constexpr int kAesBlockBytes = 16;
constexpr int kAes128KeyBytes = 16;
constexpr int kAes128Rounds = 10;

// The same round keys whichever engine expands or uses them.
struct Aes128Schedule {
    uint32_t roundKeys[4 * (kAes128Rounds + 1)];  // little-endian column words
};

enum class Aes128Engine { kPortable, kAesInstructions };

bool Aes128EngineAvailable(Aes128Engine engine);
// Makes every later operation (here and in CFB mode) use `engine`, for tests
// and benchmarks; false, and nothing changed, when this CPU lacks it.
bool Aes128UseEngine(Aes128Engine engine);
Aes128Engine Aes128ActiveEngine();

void Aes128ExpandKey(const uint8_t key[kAes128KeyBytes], Aes128Schedule* schedule);
// in and out may be the same block.
void Aes128EncryptBlock(const Aes128Schedule* schedule, const uint8_t in[kAesBlockBytes],
                        uint8_t out[kAesBlockBytes]);

#endif
