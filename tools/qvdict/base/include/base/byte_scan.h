// Finding a byte in text made of short lines and fields: sixteen bytes at a
// time with no call where the processor can, where a call to memchr for each
// short run costs more than the search.
#ifndef QORVAN_TOOLS_QVDICT_BYTE_SCAN_H
#define QORVAN_TOOLS_QVDICT_BYTE_SCAN_H

#include <cstddef>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qvdict::base {

// The first byte equal to byte at or after at; npos when there is none.
// Given lines, the line ends before it (all the rest's, when there is none)
// are counted into *lines; without, the scan counts nothing.
inline std::size_t NextByte(std::string_view bytes, std::size_t at, char byte, int* lines = nullptr) {
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi8(byte), lineEnds = _mm_set1_epi8('\n');
    for (; at <= bytes.size() && bytes.size() - at >= 16; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at));
        const unsigned found = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)));
        if (lines != nullptr) {
            unsigned ends = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lineEnds)));
            if (found != 0) ends &= (found & -found) - 1;  // those before it
            for (; ends != 0; ends &= ends - 1) ++*lines;
        }
        if (found != 0) return at + unsigned(__builtin_ctz(found));
    }
#endif
    const std::size_t found = bytes.find(byte, at);
    if (lines != nullptr) {
        const std::size_t end = found == std::string_view::npos ? bytes.size() : found;
        for (; at < end; ++at) *lines += bytes[at] == '\n';
    }
    return found;
}

}  // namespace qvdict::base

#endif
