/*
 * Turns raw bytes into text fit for reports. DecodeUtf8 is the base: the validity check, the
 * UTF-16 count and both quoting functions step through a string with it, relying on it to move
 * forward even over bytes that are not UTF-8. The quoting functions therefore accept arbitrary
 * bytes and replace what they cannot show.
 */
#include "text_report.h"

#include <cstdio>

// *at must be below the size. On failure *at has moved by exactly one byte and *c is untouched, so
// callers that ignore the result set *c beforehand.
bool DecodeUtf8(std::string_view bytes, std::size_t* at, char32_t* c) {
    const std::size_t start = *at;
    const auto lead = static_cast<unsigned char>(bytes[start]);
    ++*at;
    if (lead < 0x80) {
        *c = lead;
        return true;
    }
    // Continuation bytes, C0, C1 and F5 upwards cannot start a character and give 0. E2 gives 2,
    // so E2 82 AC is read as one character, U+20AC.
    const std::size_t extra = lead >= 0xC2 && lead < 0xE0 ? 1 : lead >= 0xE0 && lead < 0xF0 ? 2
                              : lead >= 0xF0 && lead < 0xF5 ? 3 : 0;
    if (extra == 0 || start + extra >= bytes.size()) return false;
    // The mask keeps the lead's payload: 5, 4 or 3 bits for 1, 2 or 3 further bytes.
    char32_t value = lead & (0x3F >> extra);
    for (std::size_t i = 1; i <= extra; ++i) {
        const auto next = static_cast<unsigned char>(bytes[start + i]);
        if ((next & 0xC0) != 0x80) return false;
        value = value << 6 | (next & 0x3F);
    }
    static const char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    // Rejects values written in more bytes than they need, values past the last code point, and
    // surrogates.
    if (value < kSmallest[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    *at = start + extra + 1;
    *c = value;
    return true;
}

std::size_t FirstInvalidUtf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t start = at;
        char32_t c;
        if (!DecodeUtf8(bytes, &at, &c)) return start;
    }
    return std::string::npos;
}

int ColumnOf(std::string_view bytes, std::size_t offset) {
    int column = 1;
    // Counts the bytes before offset that start a character, so columns begin at 1 and an offset
    // past the end stops at the end. After a two-byte character, offset 2 is column 2.
    for (std::size_t i = 0; i < offset && i < bytes.size(); ++i) column += (bytes[i] & 0xC0) != 0x80;
    return column;
}

std::string CodePoint(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", unsigned(c));
    return text;
}

int Utf16Units(std::string_view utf8) {
    int units = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        char32_t c = 0;
        DecodeUtf8(utf8, &at, &c);
        // A byte that does not decode leaves c at 0 and counts as one unit.
        units += c > 0xFFFF ? 2 : 1;
    }
    return units;
}

std::string Quoted(std::string_view bytes, int maxCharacters) {
    std::string out = "\"";
    int shown = 0;
    for (std::size_t at = 0; at < bytes.size(); ++shown) {
        // The limit counts characters, an escaped byte being one, and is tested only while bytes
        // remain: a text of exactly maxCharacters gets no dots.
        if (shown == maxCharacters) return out + "...\"";
        const std::size_t start = at;
        char32_t c;
        if (DecodeUtf8(bytes, &at, &c) && c >= 0x20) {
            out.append(bytes, start, at - start);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(static_cast<unsigned char>(bytes[start])));
            out += escaped;
        }
    }
    return out + "\"";
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        std::size_t start = at;
        char32_t c;
        if (!DecodeUtf8(text, &at, &c)) {
            // Each undecodable byte becomes its own replacement character, which keeps the JSON
            // valid.
            out += "\\ufffd";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
            out += escaped;
        } else {
            out.append(text, start, at - start);
        }
    }
    return out + "\"";
}

std::string Counted(long long count, const std::string& singular, const std::string& plural) {
    // An empty plural means the singular with an "s"; 0 takes the plural.
    return std::to_string(count) + " " + (count == 1 ? singular : plural.empty() ? singular + "s" : plural);
}
