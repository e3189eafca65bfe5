// Hex conversion for test vectors.
#ifndef QORVAN_SECDIC_TEST_HEX_H
#define QORVAN_SECDIC_TEST_HEX_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Whitespace between digits is allowed, so vectors can be laid out as printed.
inline std::vector<uint8_t> FromHex(const std::string& text) {
    std::vector<uint8_t> bytes;
    // The first digit of a pair is the upper half: "4f" gives 4 << 4 | 15 = 0x4f.
    int high = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else continue;
        // While high is -1 no digit is waiting. A character that is no hex digit was skipped above
        // without touching it, so "4 f" still pairs up.
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(uint8_t(high << 4 | v));
            high = -1;
        }
    }
    // A last digit without a partner adds nothing: "4f5" gives one byte.
    return bytes;
}

inline std::string ToHex(const uint8_t* data, std::size_t len) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < len; ++i) {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 15];
    }
    return text;
}

inline std::string ToHex(const std::vector<uint8_t>& bytes) { return ToHex(bytes.data(), bytes.size()); }

#endif
