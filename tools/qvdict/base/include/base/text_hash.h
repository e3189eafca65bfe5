// A hash of a text for the tables that find sources and keys by their bytes:
// eight bytes at a time, then mixed so that its low bits (the slot) and its
// high half (the tag kept beside) both spread.
#ifndef QORVAN_TOOLS_QVDICT_TEXT_HASH_H
#define QORVAN_TOOLS_QVDICT_TEXT_HASH_H

#include <cstdint>
#include <cstring>
#include <string_view>

namespace qvdict::base {

inline uint64_t TextHash(std::string_view text) {
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    uint64_t hash = text.size() * kMultiplier;
    const char* at = text.data();
    std::size_t left = text.size();
    for (; left >= 8; at += 8, left -= 8) {
        uint64_t word;
        std::memcpy(&word, at, sizeof word);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 29;
    }
    uint64_t tail = 0;
    if (left > 0) std::memcpy(&tail, at, left);
    hash = (hash ^ tail) * kMultiplier;
    // The final mix of MurmurHash3's 64-bit form.
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 33;
    hash *= 0xC4CEB9FE1A85EC53ull;
    hash ^= hash >> 33;
    return hash;
}

}  // namespace qvdict::base

#endif
