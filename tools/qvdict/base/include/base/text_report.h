// UTF-8 as the tool reads and reports it: decoding, columns, text quoted in
// messages, counted nouns, ASCII case and report levels.
#ifndef QORVAN_TOOLS_QVDICT_TEXT_REPORT_H
#define QORVAN_TOOLS_QVDICT_TEXT_REPORT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace qvdict::base {

// Decodes the character at bytes[*at]; false (and one byte consumed) when invalid.
inline bool DecodeUtf8(std::string_view bytes, std::size_t* at, char32_t* c) {
    const std::size_t start = *at;
    const auto lead = static_cast<unsigned char>(bytes[start]);
    ++*at;
    if (lead < 0x80) {
        *c = lead;
        return true;
    }
    const std::size_t extra = lead >= 0xC2 && lead < 0xE0 ? 1 : lead >= 0xE0 && lead < 0xF0 ? 2
                              : lead >= 0xF0 && lead < 0xF5 ? 3 : 0;
    if (extra == 0 || start + extra >= bytes.size()) return false;
    char32_t value = lead & (0x3F >> extra);
    for (std::size_t i = 1; i <= extra; ++i) {
        const auto next = static_cast<unsigned char>(bytes[start + i]);
        if ((next & 0xC0) != 0x80) return false;
        value = value << 6 | (next & 0x3F);
    }
    constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    *at = start + extra + 1;
    *c = value;
    return true;
}

// The same for text known to be valid UTF-8, which needs no checks.
inline char32_t DecodeValidUtf8(std::string_view text, std::size_t* at) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + *at;
    if (p[0] < 0x80) {
        *at += 1;
        return p[0];
    }
    if (p[0] < 0xE0) {
        *at += 2;
        return char32_t(p[0] & 0x1F) << 6 | (p[1] & 0x3F);
    }
    if (p[0] < 0xF0) {
        *at += 3;
        return char32_t(p[0] & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    }
    *at += 4;
    return char32_t(p[0] & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
}

// The byte offset of the first invalid sequence, or npos.
std::size_t FirstInvalidUtf8(std::string_view bytes);

// The character column, from 1, of a byte offset.
int ColumnOf(std::string_view bytes, std::size_t offset);

// "U+30FB"
std::string CodePoint(char32_t c);

// UTF-16 units of valid UTF-8 text: what the game counts a line's length in.
int Utf16Units(std::string_view utf8);

// The text in double quotes for a message, invalid bytes as \xNN, cut after
// maxCharacters with "...".
std::string Quoted(std::string_view bytes, int maxCharacters = 40);

// "1 pair", "2 pairs"; plural defaults to singular + "s".
std::string Counted(long long count, const std::string& singular, const std::string& plural = "");

// The text with ASCII capitals made small, for names Windows compares without case.
std::string AsciiLower(std::string text);

// How serious a reported line is: a finding is a warning or an error, a
// check of the game's folder may also be ok.
enum class Level { kOk, kWarning, kError };
// "ok", "warning", "error": as the text and the JSON reports name them.
const char* LevelName(Level level);

}  // namespace qvdict::base

#endif
