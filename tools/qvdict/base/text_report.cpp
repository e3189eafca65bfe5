/*
 * Checks, measures and formats text for messages, keeping no state between calls. Utf16Units and
 * Quoted step through the text with DecodeUtf8, which moves on one byte even when it rejects a
 * sequence, so their loops end on damaged input too. FirstInvalidUtf8 and ColumnOf go by the
 * bytes' bit patterns instead.
 */
#include "base/text_report.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace qvdict::base {

std::size_t FirstInvalidUtf8(std::string_view bytes) {
    // Every byte of a folder passes here: the well-formed sequences by their
    // byte ranges, as DecodeUtf8 accepts them, without decoding.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    auto isContinuation = [](unsigned char byte) { return (byte & 0xC0) == 0x80; };
    for (std::size_t at = 0; at < size;) {
        const unsigned char lead = p[at];
        if (lead < 0x80) {
            ++at;
            // Marks' digits, signatures and line ends come in runs of ASCII.
            while (size - at >= 8) {
                uint64_t word;
                std::memcpy(&word, p + at, sizeof word);
                // A high bit set in any of the eight bytes means not all are ASCII; the outer loop
                // then takes them one at a time.
                if ((word & 0x8080808080808080u) != 0) break;
                at += 8;
            }
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            // No overlong form, no surrogate.
            if (size - at < 3) return at;
            const unsigned char second = p[at + 1];
            // E0 9F BF would be an overlong U+07FF, and ED A0 80 the surrogate U+D800.
            if (second < (lead == 0xE0 ? 0xA0 : 0x80) || second > (lead == 0xED ? 0x9F : 0xBF) ||
                !isContinuation(p[at + 2])) {
                return at;
            }
            at += 3;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            if (size - at < 2 || !isContinuation(p[at + 1])) return at;
            at += 2;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            // No overlong form, nothing beyond U+10FFFF.
            if (size - at < 4) return at;
            const unsigned char second = p[at + 1];
            // F0 8F BF BF would be an overlong U+FFFF, and F4 90 80 80 would be U+110000.
            if (second < (lead == 0xF0 ? 0x90 : 0x80) || second > (lead == 0xF4 ? 0x8F : 0xBF) ||
                !isContinuation(p[at + 2]) || !isContinuation(p[at + 3])) {
                return at;
            }
            at += 4;
        } else {
            // A stray continuation byte, C0 or C1 (which only begin overlong forms), or F5 and
            // above.
            return at;
        }
    }
    return std::string::npos;
}

int ColumnOf(std::string_view bytes, std::size_t offset) {
    int column = 1;
    // Continuation bytes add nothing: offset 3, just past one three-byte character, is column 2.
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
        // Every kept source is counted: a run of ASCII is a unit a byte, undecoded.
        if (utf8.size() - at >= 8) {
            uint64_t word;
            std::memcpy(&word, utf8.data() + at, sizeof word);
            if ((word & 0x8080808080808080u) == 0) {
                units += 8;
                at += 8;
                continue;
            }
        }
        char32_t c = 0;
        DecodeUtf8(utf8, &at, &c);
        // Characters above U+FFFF take a surrogate pair: U+1F600 counts 2.
        units += c > 0xFFFF ? 2 : 1;
    }
    return units;
}

std::string Quoted(std::string_view bytes, int maxCharacters) {
    std::string out = "\"";
    int shown = 0;
    for (std::size_t at = 0; at < bytes.size(); ++shown) {
        // Tested only while bytes remain, so a text of exactly maxCharacters is shown without the
        // dots.
        if (shown == maxCharacters) return out + "...\"";
        const std::size_t start = at;
        char32_t c;
        // Control characters are escaped like invalid bytes, a line end as \x0A, which keeps the
        // message on one line.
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

std::string AsciiLower(std::string text) {
    // Bytes of multibyte characters lie outside A to Z and pass unchanged.
    for (char& c : text) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    return text;
}

const char* LevelName(Level level) {
    return level == Level::kOk ? "ok" : level == Level::kWarning ? "warning" : "error";
}

std::string Counted(long long count, const std::string& singular, const std::string& plural) {
    // Zero takes the plural: "0 pairs".
    return std::to_string(count) + " " + (count == 1 ? singular : plural.empty() ? singular + "s" : plural);
}

}  // namespace qvdict::base
