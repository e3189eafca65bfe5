#include "utf8_prefix.h"

#include <cstdint>
#include <cstring>

#include "x86_features.h"

#ifdef QORVAN_X86
#include <tmmintrin.h>

namespace qvdict::base {

namespace {

// Each byte pair (the byte before, this byte) is classed three ways: by the
// high and the low half of the byte before and by the high half of this one,
// each a set of the faults the pair may show. A fault all three classes hold
// is real. This is the scheme of Keiser and Lemire, "Validating UTF-8 in less
// than one instruction per byte" (2021).
constexpr uint8_t kTooShort = 1 << 0;     // a lead byte, then no continuation
constexpr uint8_t kTooLong = 1 << 1;      // ASCII, then a continuation
constexpr uint8_t kOverlong3 = 1 << 2;    // E0 80..9F
constexpr uint8_t kTooLarge = 1 << 3;     // F4 90..BF, F5..FF 80..BF
constexpr uint8_t kSurrogate = 1 << 4;    // ED A0..BF
constexpr uint8_t kOverlong2 = 1 << 5;    // C0..C1 80..BF
constexpr uint8_t kTooLarge1000 = 1 << 6; // F5..FF 80..8F
constexpr uint8_t kOverlong4 = 1 << 6;    // F0 80..8F
constexpr uint8_t kTwoConts = 1 << 7;     // a continuation, then another: right only inside 3- and 4-byte characters
constexpr uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

// Whether a 16-byte block holds a fault, the block before it given.
QORVAN_X86_TARGET("ssse3") inline bool Faulty(__m128i block, __m128i before) {
    const __m128i byHighBefore = _mm_setr_epi8(
        kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
        char(kTwoConts), char(kTwoConts), char(kTwoConts), char(kTwoConts),
        kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
        kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);
    const __m128i byLowBefore = _mm_setr_epi8(
        char(kCarry | kOverlong3 | kOverlong2 | kOverlong4), char(kCarry | kOverlong2), char(kCarry), char(kCarry),
        char(kCarry | kTooLarge), char(kCarry | kTooLarge | kTooLarge1000), char(kCarry | kTooLarge | kTooLarge1000),
        char(kCarry | kTooLarge | kTooLarge1000), char(kCarry | kTooLarge | kTooLarge1000),
        char(kCarry | kTooLarge | kTooLarge1000), char(kCarry | kTooLarge | kTooLarge1000),
        char(kCarry | kTooLarge | kTooLarge1000), char(kCarry | kTooLarge | kTooLarge1000),
        char(kCarry | kTooLarge | kTooLarge1000 | kSurrogate), char(kCarry | kTooLarge | kTooLarge1000),
        char(kCarry | kTooLarge | kTooLarge1000));
    const __m128i byHigh = _mm_setr_epi8(
        kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
        char(kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4),
        char(kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge),
        char(kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge),
        char(kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge), kTooShort, kTooShort, kTooShort, kTooShort);
    const __m128i lowHalf = _mm_set1_epi8(0x0F);
    const __m128i belowThird = _mm_set1_epi8(char(0xE0 - 1)), belowFourth = _mm_set1_epi8(char(0xF0 - 1));
    const __m128i zero = _mm_setzero_si128();
    const __m128i before1 = _mm_alignr_epi8(block, before, 15);
    const __m128i classes = _mm_and_si128(
        _mm_and_si128(_mm_shuffle_epi8(byHighBefore, _mm_and_si128(_mm_srli_epi16(before1, 4), lowHalf)),
                      _mm_shuffle_epi8(byLowBefore, _mm_and_si128(before1, lowHalf))),
        _mm_shuffle_epi8(byHigh, _mm_and_si128(_mm_srli_epi16(block, 4), lowHalf)));
    // The third byte of a 3- or 4-byte character, or the fourth of a 4-byte one, must be a continuation.
    const __m128i third = _mm_subs_epu8(_mm_alignr_epi8(block, before, 14), belowThird);
    const __m128i fourth = _mm_subs_epu8(_mm_alignr_epi8(block, before, 13), belowFourth);
    const __m128i mustContinue =
        _mm_and_si128(_mm_cmpgt_epi8(_mm_or_si128(third, fourth), zero), _mm_set1_epi8(char(0x80)));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_xor_si128(mustContinue, classes), zero)) != 0xFFFF;
}

QORVAN_X86_TARGET("ssse3") QORVAN_X86_ALIGN_STACK
std::size_t Ssse3WellFormedPrefix(const uint8_t* p, std::size_t size) {
    // A fault found in a block may lie in the three bytes before it: what is
    // vouched for ends where the character holding the first of them starts.
    auto vouchedBefore = [p](std::size_t at) {
        at = at > 3 ? at - 3 : 0;
        for (int back = 0; back < 3 && at > 0 && (p[at] & 0xC0) == 0x80; ++back) --at;
        return at;
    };
    __m128i before = _mm_setzero_si128();
    std::size_t at = 0;
    for (; size - at >= 16; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        if (Faulty(block, before)) return vouchedBefore(at);
        before = block;
    }
    // The rest, followed by zeros: a character cut short at the end meets them.
    uint8_t rest[16] = {};
    std::memcpy(rest, p + at, size - at);
    if (Faulty(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rest)), before)) return vouchedBefore(at);
    return size;
}

}  // namespace

std::size_t WellFormedUtf8Prefix(std::string_view bytes) {
    static const bool shuffles = X86HasSsse3();
    // A short text is read as fast byte by byte.
    if (!shuffles || bytes.size() < 16) return 0;
    return Ssse3WellFormedPrefix(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

#else

std::size_t WellFormedUtf8Prefix(std::string_view) { return 0; }

#endif

}  // namespace qvdict::base
