#include "base/text_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <random>
#include <string>

using namespace qvdict::base;

namespace {

// What DecodeUtf8 takes for invalid, character by character.
std::size_t FirstUndecodable(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t start = at;
        char32_t c;
        if (!DecodeUtf8(bytes, &at, &c)) return start;
    }
    return std::string::npos;
}

std::string Hex(const std::string& bytes) {
    std::string out;
    char byte[4];
    for (unsigned char b : bytes) {
        std::snprintf(byte, sizeof byte, "%02X ", b);
        out += byte;
    }
    return out;
}

// The validator that reads every line judges by byte ranges; it must find
// exactly what decoding finds: every lead byte, followed by the bytes at the
// edges of the continuation ranges, cut short or not, after ASCII or not.
TEST(TextReport, FirstInvalidUtf8AgreesWithDecoding) {
    const unsigned char kNext[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xE3, 0xFF};
    int failures = 0;
    for (int lead = 0; lead < 256; ++lead) {
        for (unsigned char b1 : kNext) {
            for (unsigned char b2 : kNext) {
                for (unsigned char b3 : kNext) {
                    const std::string whole{char(lead), char(b1), char(b2), char(b3)};
                    for (std::size_t length = 1; length <= whole.size(); ++length) {
                        for (const std::string& prefix : {std::string(), std::string("ab")}) {
                            const std::string bytes = prefix + whole.substr(0, length);
                            const std::size_t found = FirstInvalidUtf8(bytes), expected = FirstUndecodable(bytes);
                            if (found != expected && ++failures <= 10) {
                                ADD_FAILURE() << Hex(bytes) << ": found " << found << ", decoding finds " << expected;
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// Long texts are vouched for sixteen bytes at a time, each byte against the
// one to three before it, possibly in the block before: every lead byte, with
// the edges of the continuation ranges after it, must be found at each place
// in a block, after ASCII and after a character of three bytes, cut short by
// the text's end or not.
TEST(TextReport, FirstInvalidUtf8AgreesWithDecodingAcrossBlocks) {
    const unsigned char kNext[] = {0x41, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0};
    const std::string kBefore[] = {"a", "\xE3\x81\x82"};
    int failures = 0;
    for (int lead = 0x80; lead < 256; ++lead) {
        for (unsigned char b1 : kNext) {
            for (unsigned char b2 : kNext) {
                const std::string piece{char(lead), char(b1), char(b2), char(0x80)};
                for (const std::string& before : kBefore) {
                    for (std::size_t offset = 0; offset < 20; ++offset) {
                        std::string text;
                        while (text.size() < offset) text += before;
                        for (const std::string& after : {std::string(), std::string(32, 'z')}) {
                            for (std::size_t length = 1; length <= piece.size(); ++length) {
                                const std::string bytes = text + piece.substr(0, length) + after;
                                const std::size_t found = FirstInvalidUtf8(bytes), expected = FirstUndecodable(bytes);
                                if (found != expected && ++failures <= 10) {
                                    ADD_FAILURE() << Hex(bytes) << ": found " << found << ", decoding finds " << expected;
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// Long texts of characters of every length, most well-formed, some with a byte changed.
TEST(TextReport, FirstInvalidUtf8AgreesWithDecodingOnRandomTexts) {
    const std::string kCharacters[] = {"a", "~", "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xE3\x81\x82", "\xED\x9F\xBF",
                                       "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF"};
    std::mt19937 random(20261218);
    int failures = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string bytes;
        const std::size_t length = 16 + random() % 80;
        while (bytes.size() < length) bytes += kCharacters[random() % std::size(kCharacters)];
        if (round % 2 == 0) bytes[random() % bytes.size()] = char(random() % 256);
        const std::size_t found = FirstInvalidUtf8(bytes), expected = FirstUndecodable(bytes);
        if (found != expected && ++failures <= 10) {
            ADD_FAILURE() << Hex(bytes) << ": found " << found << ", decoding finds " << expected;
        }
    }
    EXPECT_EQ(failures, 0);
}

// Characters as the game's line limit counts them, UTF-16 units: runs of
// ASCII shorter, as long as and longer than the eight bytes taken at once,
// before and after characters of two, three and four bytes and a stray byte.
TEST(TextReport, Utf16UnitsCountsEveryCharacter) {
    const struct {
        const char* utf8;
        int units;
    } kCases[] = {
        {"", 0},
        {"abcdefg", 7},
        {"abcdefgh", 8},
        {"abcdefghi", 9},
        {"abcdefg\xE3\x81\x82", 8},
        {"\xE3\x81\x82" "abcdefghijklmnop", 17},
        {"abcdefgh\xF0\x9F\x98\x80xyz", 13},
        {"abcdefgh\xC3\xA9" "abcdefgh", 17},
        {"abcdefgh\xFF" "abcdefgh", 17},
    };
    for (const auto& c : kCases) EXPECT_EQ(Utf16Units(c.utf8), c.units) << Hex(c.utf8);
}

}  // namespace
