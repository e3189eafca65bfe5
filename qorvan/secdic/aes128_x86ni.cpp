// AES-128 and CFB-128 on the x86 AES instructions. AESENC is one whole round
// (ShiftRows, SubBytes, MixColumns, AddRoundKey) and AESENCLAST the last one
// without MixColumns, so a block is one XOR and ten instructions. Compiled for
// any x86 and used only after the CPU has been asked.
//
// CFB encryption is a chain: each block's cipher input is the ciphertext just
// made, so it runs at the instructions' latency. Decryption knows every
// ciphertext beforehand, so it runs several blocks' rounds interleaved, at the
// instructions' throughput.
#include "aes128_engines.h"

#ifdef QORVAN_X86

#include <immintrin.h>

#include <cstring>

#define QORVAN_AES_TARGET QORVAN_X86_TARGET("aes,sse2")

namespace {

// Blocks decrypted side by side: enough to cover AESENC's latency, few enough
// for the registers (eight on 32-bit x86, sixteen on 64-bit).
#if defined(__x86_64__)
constexpr int kParallelBlocks = 8;
#else
constexpr int kParallelBlocks = 4;
#endif
constexpr int kTailBlocks = 4;

// The round keys as locals: stores to the data cannot alias them, so they stay
// in registers (or in one spill each) across a whole loop.
struct RoundKeys {
    __m128i k[kAes128Rounds + 1];
};

QORVAN_AES_TARGET inline __m128i Load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

QORVAN_AES_TARGET inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

QORVAN_AES_TARGET inline RoundKeys LoadKeys(const Aes128Schedule* schedule) {
    RoundKeys keys;
    for (int r = 0; r <= kAes128Rounds; ++r) keys.k[r] = Load(schedule->roundKeys + 4 * r);
    return keys;
}

// Rounds 1 to 9 on a block that has had round key 0.
QORVAN_AES_TARGET inline __m128i MiddleRounds(const RoundKeys& keys, __m128i x) {
#pragma GCC unroll 9
    for (int r = 1; r < kAes128Rounds; ++r) x = _mm_aesenc_si128(x, keys.k[r]);
    return x;
}

// The next round key from the one before: the prefix XOR of its words, each
// XORed with SubWord(RotWord(w3)) ^ rcon. With w3 in every column ShiftRows
// moves nothing, so AESENCLAST is SubBytes and the XOR with rcon; RotWord
// commutes with the bytewise S-box and goes first, a right rotation by 8 of
// each little-endian word.
QORVAN_AES_TARGET inline __m128i NextRoundKey(__m128i key, int rcon) {
    const __m128i w3 = _mm_shuffle_epi32(key, 0xFF);
    const __m128i rotated = _mm_or_si128(_mm_srli_epi32(w3, 8), _mm_slli_epi32(w3, 24));
    const __m128i mixed = _mm_aesenclast_si128(rotated, _mm_set1_epi32(rcon));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 8));
    return _mm_xor_si128(key, mixed);
}

// Decrypts n blocks from in to out (which may be the same memory), with
// feedback the ciphertext before the first; returns the last ciphertext. The
// ciphertext's XOR rides in AESENCLAST's key: E(x) ^ c = AESENCLAST(y, k10 ^ c).
template <int n>
QORVAN_AES_TARGET inline __m128i DecryptBlocks(const RoundKeys& keys, __m128i feedback, const uint8_t* in,
                                               uint8_t* out) {
    __m128i cipher[n], x[n];
#pragma GCC unroll 8
    for (int i = 0; i < n; ++i) {
        cipher[i] = Load(in + kAesBlockBytes * i);
        x[i] = _mm_xor_si128(i == 0 ? feedback : cipher[i - 1], keys.k[0]);
    }
#pragma GCC unroll 9
    for (int r = 1; r < kAes128Rounds; ++r) {
#pragma GCC unroll 8
        for (int i = 0; i < n; ++i) x[i] = _mm_aesenc_si128(x[i], keys.k[r]);
    }
#pragma GCC unroll 8
    for (int i = 0; i < n; ++i) {
        Store(out + kAesBlockBytes * i, _mm_aesenclast_si128(x[i], _mm_xor_si128(keys.k[kAes128Rounds], cipher[i])));
    }
    return cipher[n - 1];
}

}  // namespace

QORVAN_AES_TARGET QORVAN_X86_ALIGN_STACK
void Aes128ExpandKeyAesNi(const uint8_t key[kAes128KeyBytes], Aes128Schedule* schedule) {
    static constexpr int kRcon[kAes128Rounds] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};
    __m128i k = Load(key);
    Store(schedule->roundKeys, k);
#pragma GCC unroll 10
    for (int r = 1; r <= kAes128Rounds; ++r) {
        k = NextRoundKey(k, kRcon[r - 1]);
        Store(schedule->roundKeys + 4 * r, k);
    }
}

QORVAN_AES_TARGET QORVAN_X86_ALIGN_STACK
void Aes128EncryptBlockAesNi(const Aes128Schedule* schedule, const uint8_t in[kAesBlockBytes],
                             uint8_t out[kAesBlockBytes]) {
    const RoundKeys keys = LoadKeys(schedule);
    const __m128i x = MiddleRounds(keys, _mm_xor_si128(Load(in), keys.k[0]));
    Store(out, _mm_aesenclast_si128(x, keys.k[kAes128Rounds]));
}

// The chain carries each ciphertext already XORed with round key 0, and the
// plaintext and round key 0 ride in AESENCLAST's key: the last round's result
// is the next block's first-round state, and the chain is the ten
// instructions alone.
QORVAN_AES_TARGET QORVAN_X86_ALIGN_STACK
void Cfb128EncryptAesNi(const Aes128Schedule* schedule, const uint8_t iv[kAesBlockBytes], uint8_t* data,
                        std::size_t len) {
    const RoundKeys keys = LoadKeys(schedule);
    const __m128i lastAndFirst = _mm_xor_si128(keys.k[kAes128Rounds], keys.k[0]);
    __m128i state = _mm_xor_si128(Load(iv), keys.k[0]);
    for (; len >= std::size_t(kAesBlockBytes); data += kAesBlockBytes, len -= kAesBlockBytes) {
        state = _mm_aesenclast_si128(MiddleRounds(keys, state), _mm_xor_si128(lastAndFirst, Load(data)));
        Store(data, _mm_xor_si128(state, keys.k[0]));
    }
    if (len > 0) {
        uint8_t block[kAesBlockBytes] = {};
        std::memcpy(block, data, len);
        state = _mm_aesenclast_si128(MiddleRounds(keys, state), _mm_xor_si128(lastAndFirst, Load(block)));
        Store(block, _mm_xor_si128(state, keys.k[0]));
        std::memcpy(data, block, len);
    }
}

QORVAN_AES_TARGET QORVAN_X86_ALIGN_STACK
void Cfb128DecryptAesNi(const Aes128Schedule* schedule, const uint8_t iv[kAesBlockBytes], uint8_t* data,
                        std::size_t len) {
    const RoundKeys keys = LoadKeys(schedule);
    __m128i feedback = Load(iv);
    constexpr std::size_t kGroupBytes = std::size_t(kParallelBlocks) * kAesBlockBytes;
    for (; len >= kGroupBytes; data += kGroupBytes, len -= kGroupBytes) {
        feedback = DecryptBlocks<kParallelBlocks>(keys, feedback, data, data);
    }
    // The rest in smaller groups, the last through a buffer, whose bytes past
    // the data are decrypted and thrown away.
    constexpr std::size_t kTailBytes = std::size_t(kTailBlocks) * kAesBlockBytes;
    for (; len > kTailBytes; data += kTailBytes, len -= kTailBytes) {
        feedback = DecryptBlocks<kTailBlocks>(keys, feedback, data, data);
    }
    if (len > 0) {
        uint8_t blocks[kTailBytes] = {};
        std::memcpy(blocks, data, len);
        if (len <= std::size_t(kAesBlockBytes)) {
            DecryptBlocks<1>(keys, feedback, blocks, blocks);
        } else if (len <= 2 * std::size_t(kAesBlockBytes)) {
            DecryptBlocks<2>(keys, feedback, blocks, blocks);
        } else {
            DecryptBlocks<kTailBlocks>(keys, feedback, blocks, blocks);
        }
        std::memcpy(data, blocks, len);
    }
}

#endif
