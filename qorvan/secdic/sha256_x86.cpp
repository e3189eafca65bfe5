// SHA-256 block compression with the x86 SHA extensions. SHA256RNDS2 does two
// rounds on the state split as ABEF and CDGH; SHA256MSG1/MSG2 extend the
// message schedule four words at a time. Compiled for any x86 and used only
// after the CPU has been asked.
#include "sha256_compress.h"

#ifdef QORVAN_X86

#include <immintrin.h>


// Four rounds: the message words plus their constants, two rounds on each half.
#define SHA256_FOUR_ROUNDS(group, words)                                                        \
    do {                                                                                         \
        __m128i wk = _mm_add_epi32(                                                              \
            (words), _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSha256RoundConstants + 4 * (group)))); \
        cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);                                            \
        abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0E));                   \
    } while (0)

// W[i..i+3] from W[i-16..i-1], held in w16 (oldest) .. w4 (newest); the result
// replaces w16, whose words are no longer needed.
#define SHA256_NEXT_WORDS(w16, w12, w8, w4) \
    (w16) = _mm_sha256msg2_epu32(           \
        _mm_add_epi32(_mm_sha256msg1_epu32((w16), (w12)), _mm_alignr_epi8((w4), (w8), 4)), (w4))

#define SHA256_SCHEDULED_ROUNDS(group, w16, w12, w8, w4) \
    SHA256_NEXT_WORDS(w16, w12, w8, w4);                  \
    SHA256_FOUR_ROUNDS(group, w16)

QORVAN_X86_TARGET("sha,sse4.1,ssse3") QORVAN_X86_ALIGN_STACK
void Sha256CompressShaExtensions(uint32_t state[8], const uint8_t* data, std::size_t blocks) {
    // Each message word is big-endian.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);

    // H0..H3 = A B C D and H4..H7 = E F G H (lowest lane first) into ABEF and
    // CDGH as SHA256RNDS2 takes them. Register names read highest lane first.
    const __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (; blocks != 0; --blocks, data += kSha256BlockBytes) {
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        const auto* in = reinterpret_cast<const __m128i*>(data);
        __m128i w0 = _mm_shuffle_epi8(_mm_loadu_si128(in + 0), byteSwap);
        __m128i w1 = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), byteSwap);
        __m128i w2 = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), byteSwap);
        __m128i w3 = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), byteSwap);

        SHA256_FOUR_ROUNDS(0, w0);
        SHA256_FOUR_ROUNDS(1, w1);
        SHA256_FOUR_ROUNDS(2, w2);
        SHA256_FOUR_ROUNDS(3, w3);
        for (int group = 4; group < 16; group += 4) {
            SHA256_SCHEDULED_ROUNDS(group + 0, w0, w1, w2, w3);
            SHA256_SCHEDULED_ROUNDS(group + 1, w1, w2, w3, w0);
            SHA256_SCHEDULED_ROUNDS(group + 2, w2, w3, w0, w1);
            SHA256_SCHEDULED_ROUNDS(group + 3, w3, w0, w1, w2);
        }

        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }

    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#endif
