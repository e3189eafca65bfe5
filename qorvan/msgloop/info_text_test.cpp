/*
 * Lays out whole boxes from a table of facts and compares each with the full text expected. The
 * rows cover the counts, the patch names, and above all the sharing of room between lines and
 * tail, with lengths chosen at the exact limit and one unit beyond it. The output buffer is larger
 * than the box and filled with a known character, so the test also sees writes past the end. Long
 * lines are generated, and a mismatch is reported by a short excerpt from the first unit that
 * differs.
 */
#include "info_text.h"

#include "game_patch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A line of n units, no two neighbours alike, so a cut in the wrong place
// shows: "あいうえお…" from the kana row.
std::wstring Line(std::size_t n) {
    // The units run from U+3042 to U+3091 and then start again, so unit 80 equals unit 0.
    std::wstring line;
    for (std::size_t i = 0; i < n; ++i) line += wchar_t(L'\u3042' + i % 80);
    return line;
}

// What a shortened line shows: its first n units, the last replaced by "…".
std::wstring Cut(std::size_t length, std::size_t n) { return Line(length).substr(0, n - 1) + L'\u2026'; }

// Up to 20 units from `from`, non-ASCII ones as \uXXXX, for a failure message.
std::string Excerpt(const std::wstring& text, std::size_t from) {
    // Stays empty when from is the text's end, which happens when one text is the beginning of the
    // other.
    std::string out;
    for (std::size_t i = from; i < text.size() && i < from + 20; ++i) {
        if (text[i] >= 0x20 && text[i] < 0x7F) {
            out += char(text[i]);
        } else {
            char escaped[16];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", unsigned(text[i]));
            out += escaped;
        }
    }
    return out;
}

// The twelve slots: these lines first, the rest empty.
std::vector<std::wstring> Twelve(std::vector<std::wstring> lines) {
    // Pads with empty strings at the end, so the lines given are the oldest.
    lines.resize(kRecentLineSlots);
    return lines;
}

// The twelve lines as the box shows them.
std::wstring Shown(const std::vector<std::wstring>& lines) {
    std::wstring text;
    for (const std::wstring& line : lines) text += line + L'\n';
    return text;
}

const std::wstring kRule = L"-------------------------------------\n";
// Built from kRule, which therefore has to be defined above it in this file.
const std::wstring kNoCounts = kRule + L"MES_CHS(TXT): 0\nMES_CHS(BIN): 0\nTEXT_JP(TXT): 0\n";
constexpr uint32_t kAllPatches = kTextCallPatch | kMessageBoxPatch | kPeekMessagePatch;
const std::wstring kAllLeftOff = L"NOT PATCHED: script text, message boxes, hotkeys";

struct Row {
    const char* name;
    std::vector<std::wstring> lines;  // twelve, oldest first
    int32_t textCount, imageCount, journalCount;
    std::wstring place;
    uint32_t patchesLeftOff;
    // The whole box, so a row also fixes the order of its parts and each line end.
    std::wstring expected;
};

// With the place "p" and no patch left off the tail is 87 units: 1901 are
// left for the twelve lines, each with its line end.
const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"nothing yet", std::vector<std::wstring>(12), 0, 0, 0, L"            : 00000h", 0,
         std::wstring(12, L'\n') + kNoCounts + L"            : 00000h"},
        {"lines oldest first, empty slots kept, counts and place",
         {L"", L"", L"\u3042\u3044", L"a\u3042 b", L"", L"\u4f60\u597d", L"1", L"2", L"3", L"4", L"5", L"6"},
         2, 30000, 13, L"scene01     : 123456h", 0,
         L"\n\n\u3042\u3044\na\u3042 b\n\n\u4f60\u597d\n1\n2\n3\n4\n5\n6\n" + kRule +
             L"MES_CHS(TXT): 2\nMES_CHS(BIN): 30000\nTEXT_JP(TXT): 13\nscene01     : 123456h"},
        {"counts at the ends of their range", std::vector<std::wstring>(12), 2147483647, -2147483647 - 1, 10, L"p", 0,
         std::wstring(12, L'\n') + kRule + L"MES_CHS(TXT): 2147483647\nMES_CHS(BIN): -2147483648\nTEXT_JP(TXT): 10\np"},
        {"every patch left off, on a line of their own", std::vector<std::wstring>(12), 0, 0, 0, L"p", kAllPatches,
         std::wstring(12, L'\n') + kNoCounts + L"p\n" + kAllLeftOff},
        {"the script text left off", std::vector<std::wstring>(12), 0, 0, 0, L"p", kTextCallPatch,
         std::wstring(12, L'\n') + kNoCounts + L"p\nNOT PATCHED: script text"},
        {"message boxes left off", std::vector<std::wstring>(12), 0, 0, 0, L"p", kMessageBoxPatch,
         std::wstring(12, L'\n') + kNoCounts + L"p\nNOT PATCHED: message boxes"},
        {"message boxes and hotkeys left off", std::vector<std::wstring>(12), 0, 0, 0, L"p",
         kMessageBoxPatch | kPeekMessagePatch,
         std::wstring(12, L'\n') + kNoCounts + L"p\nNOT PATCHED: message boxes, hotkeys"},
        {"lines that fit exactly are whole",
         Twelve({Line(500), Line(500), Line(500), Line(401)}), 0, 0, 0, L"p", 0,
         Shown(Twelve({Line(500), Line(500), Line(500), Line(401)})) + kNoCounts + L"p"},
        {"one unit over: the longest lose one each",
         Twelve({Line(500), Line(500), Line(500), Line(402)}), 0, 0, 0, L"p", 0,
         Shown(Twelve({Cut(500, 499), Cut(500, 499), Cut(500, 499), Line(402)})) + kNoCounts + L"p"},
        {"seven short lines whole, five long share the rest to the last unit",
         {Line(3), Line(3), Line(3), Line(3), Line(3), Line(3), Line(3), Line(500), Line(500), Line(500), Line(500),
          Line(500)},
         0, 0, 0, L"p", 0,
         Shown({Line(3), Line(3), Line(3), Line(3), Line(3), Line(3), Line(3), Cut(500, 376), Cut(500, 376),
                Cut(500, 376), Cut(500, 376), Cut(500, 376)}) +
             kNoCounts + L"p"},
        {"twelve long lines", std::vector<std::wstring>(12, Line(500)), 0, 0, 0, L"p", 0,
         Shown(std::vector<std::wstring>(12, Cut(500, 158))) + kNoCounts + L"p"},
        // The tail grows by 49 units: 1852 left, 154 a line.
        {"the patches' line takes its room from the lines", std::vector<std::wstring>(12, Line(500)), 0, 0, 0, L"p",
         kAllPatches, Shown(std::vector<std::wstring>(12, Cut(500, 154))) + kNoCounts + L"p\n" + kAllLeftOff},
        {"a tail beyond its room is cut", std::vector<std::wstring>(12, Line(3)), 0, 0, 0, Line(500), kAllPatches,
         Shown(std::vector<std::wstring>(12, Line(3))) + (kNoCounts + Line(500)).substr(0, kInfoTailUnits)},
    };
    return rows;
}

TEST(LayOutInfoText, Table) {
    for (const Row& row : Rows()) {
        // An ASSERT, because the loop below indexes all the slots and would read past a shorter
        // list.
        ASSERT_EQ(row.lines.size(), std::size_t(kRecentLineSlots)) << row.name;
        InfoTextFacts facts = {};
        // Only pointers are stored; the strings belong to the static rows and outlive the call.
        for (int k = 0; k < kRecentLineSlots; ++k) facts.lines[k] = row.lines[k].c_str();
        facts.textCount = row.textCount;
        facts.imageCount = row.imageCount;
        facts.journalCount = row.journalCount;
        facts.place = row.place.c_str();
        facts.patchesLeftOff = row.patchesLeftOff;
        // Filled beyond the box's room, so that a write past it or a missing
        // terminator shows.
        std::vector<wchar_t> out(kInfoTextUnits + 16, L'#');
        LayOutInfoText(facts, out.data());
        // Without a terminator the search ends at the buffer's end, and the text of 2016 units
        // then fails the length check below.
        const std::wstring text(out.data(), std::find(out.begin(), out.end(), L'\0') - out.begin());
        EXPECT_LE(text.size(), std::size_t(kInfoTextUnits)) << row.name;
        // The first 2001 units belong to the box, terminator included; the 15 after them must
        // still hold the filling.
        EXPECT_TRUE(std::all_of(out.begin() + kInfoTextUnits + 1, out.end(), [](wchar_t c) { return c == L'#'; }))
            << row.name << ": written past the box's room";
        // Compared by hand, since EXPECT_EQ would print both texts in full, up to 2000 units each.
        if (text == row.expected) continue;
        std::size_t differs = 0;
        // Both sizes bound the search, so it stops at the shorter text's end when all its units
        // match.
        while (differs < text.size() && differs < row.expected.size() && text[differs] == row.expected[differs]) {
            ++differs;
        }
        ADD_FAILURE() << row.name << ": " << text.size() << " units, expected " << row.expected.size()
                      << "; from unit " << differs << "\n  actual:   " << Excerpt(text, differs)
                      << "\n  expected: " << Excerpt(row.expected, differs);
    }
}

}  // namespace
