// The whole road of a line inside the game's process: Shift-JIS in, GBK or
// UTF-16 out, through dictionaries loaded from a real game folder, with misses
// journaled.
#include "translate_line.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "context_signature.h"
#include "dictionaries.h"
#include "game_folder.h"
#include "journal.h"
#include "recent_lines.h"
#include "sample_texts.h"

namespace {

// A script line as it lies in the game's memory: the text, its NUL, and the
// script bytes that follow it.
struct ScriptLine {
    // The text, its NUL at bytes[len], and 31 more bytes, so that a whole signature can be read
    // from the terminator on.
    std::vector<char> bytes;
    int32_t len;

    // follow stands for the place in the script. 0x10 puts 0x11 to 0x2F after the NUL and 0x20
    // puts 0x21 to 0x3F, so the same text gets two different signatures.
    ScriptLine(const std::string& sjis, uint8_t follow) : bytes(sjis.begin(), sjis.end()), len(int32_t(sjis.size())) {
        bytes.push_back('\0');
        for (int i = 1; i < kSignedBytes; ++i) bytes.push_back(char(follow + i));
    }
    std::string Signature() const {
        char text[kContextSignatureLength + 1];
        FormatContextSignature(reinterpret_cast<const uint8_t*>(bytes.data()) + len, text);
        return text;
    }
};

// Runs the GBK form and checks that the byte just past the capacity is untouched. Do not pass a
// source of more than 500 units: the result would be kSourceTooLong, and -1 is no length for the
// string built below.
std::string Narrow(const ScriptLine& line, int32_t capacity = 1000, bool journal = true) {
    std::vector<char> out(std::size_t(capacity) + 16, '#');
    int32_t n = TranslateLine(line.bytes.data(), line.len, out.data(), capacity, journal);
    EXPECT_EQ(out[std::size_t(capacity)], '#') << "wrote past the capacity";
    return std::string(out.data(), std::size_t(n));
}

// Message boxes do not journal, so this form passes false; such a line is not recorded as the one
// on screen either.
std::wstring Wide(const ScriptLine& line, int32_t capacity = 1000) {
    std::vector<wchar_t> out(std::size_t(capacity) + 16, L'#');
    int32_t n = TranslateLineWide(line.bytes.data(), line.len, out.data(), capacity, false);
    return std::wstring(out.data(), std::size_t(n));
}

// The saved bytes allow two loads to be compared as a whole, and a missing dictionary gets a text
// of its own.
std::string TextDicImage() { return TextDic == nullptr ? "<null>" : SavedImage(TextDic); }

class WholePath : public ::testing::Test {
protected:
    // The journal's file lies in the game folder, so it is closed before the folder object goes.
    void TearDown() override {
        JournalClose(&Journal);
        folder_.reset();
    }
    void MakeGame(const std::string& name) { folder_.reset(new GameFolder(name)); }
    // Loads what the folder holds at this moment: files a test wants in the dictionaries must be
    // written before the call. A later call starts again with the files as they are then.
    void Start() {
        OpenJournal();
        LoadDictionaries();
    }
    std::unique_ptr<GameFolder> folder_;
};

TEST_F(WholePath, LinesThroughBothDictionaries) {
    MakeGame("lines");
    ScriptLine aiuHere(kAiuSjis, 0x10), aiuElsewhere(kAiuSjis, 0x20);
    ScriptLine kakiHere(kKakiSjis, 0x10), kakiElsewhere(kKakiSjis, 0x20);
    ScriptLine dot(kDotSjis, 0x10);
    ScriptLine empty(kAiuSjis + kAiuSjis, 0x10);
    ScriptLine longTranslation(kKakiSjis + kKakiSjis, 0x10);
    ScriptLine fits(kAiuSjis + kKakiSjis, 0x10);
    ScriptLine overUnits(kDotSjis + kKakiSjis, 0x10);

    // The first text has a signed and a plain entry here, so its other place falls back to the
    // plain one. The last pair has an empty translation, which counts as found and shows nothing.
    folder_->Write("mes_chs\\main.txt",
                   Pair(kAiuUtf8 + aiuHere.Signature(), kShijieUtf8) + Pair(kAiuUtf8, kNihaoUtf8) +
                       Pair(kDotUtf8, kNihaoUtf8 + "\xe3\x83\xbb") + Pair(kAiuUtf8 + kAiuUtf8, ""));
    // The long entries probe three limits. 300 repeats of 6 UTF-8 bytes make 1800, too many for
    // the key buffer; 250 repeats make 1500 bytes, 500 units and 1000 bytes of GBK, which just
    // fit; 501 letters fit the key buffer but not a line of 500 units.
    folder_->Write("mes_chs.bin",
                   ImageOf({{kKakiUtf8 + kakiHere.Signature(), kShijieUtf8},
                          {kAiuUtf8 + aiuElsewhere.Signature(), "loses to a plain TextDic entry"},
                          {kKakiUtf8 + kKakiUtf8, Repeat(kNihaoUtf8, 300)},
                          {kAiuUtf8 + kKakiUtf8, Repeat(kNihaoUtf8, 250)},
                          {kDotUtf8 + kKakiUtf8, std::string(501, 'a')}}));
    Start();
    ASSERT_NE(TextDic, nullptr);
    ASSERT_NE(ImageDic, nullptr);

    const struct {
        const char* name;
        const ScriptLine& line;
        std::string gbk;
    } kCases[] = {
        {"TextDic, signed", aiuHere, kShijieGbk},
        {"TextDic plain beats ImageDic signed", aiuElsewhere, kNihaoGbk},
        {"ImageDic, signed", kakiHere, kShijieGbk},
        {"no translation at another place", kakiElsewhere, kKakiGbk},
        {"katakana middle dot in the translation", dot, kNihaoGbk + kMiddleDotGbk},
        {"empty translation", empty, ""},
        {"translation over 1568 bytes counts as missing", longTranslation, kKakiGbk + kKakiGbk},
        {"1000 bytes of GBK fit", fits, Repeat(kNihaoGbk, 250)},
        {"translation over 500 units shows the source", overUnits, "\xa4\xa2" + kMiddleDotGbk + "\xa4\xa4" + kKakiGbk},
    };
    for (const auto& c : kCases) EXPECT_EQ(Narrow(c.line), c.gbk) << c.name;
    // The translation needs 1000 bytes, so its conversion fails at 999 and TranslateLine converts
    // the source instead.
    EXPECT_EQ(Narrow(fits, 999), kAiuGbk + kKakiGbk) << "a translation the buffer cannot hold shows the source";
    // The wide form has no such second attempt: 500 units do not fit into 499, and the result is
    // empty.
    EXPECT_EQ(Wide(fits, 499), L"") << "message boxes keep their own limit";
    // The two are the text without an entry at its second place and the 1800-byte translation that
    // the lookup could not return. The 501-unit one was found, so it is not journaled although the
    // source was shown.
    EXPECT_EQ(JournalKeyCount(Journal), 2) << "the misses alone; a translation too long to deliver is there";
}

TEST_F(WholePath, WideFormAndMiddleDots) {
    MakeGame("wide");
    ScriptLine dot(kDotSjis, 0x10), aiu(kAiuSjis, 0x10);
    folder_->Write("mes_chs\\main.txt", Pair(kAiuUtf8, "\xe3\x83\xbb" + kNihaoUtf8));
    Start();
    // The dot comes from the translation here and from the source in the next check; both pass
    // through the same replacement.
    EXPECT_EQ(Wide(aiu), L"\u00b7\u4f60\u597d");
    EXPECT_EQ(Wide(dot), L"\u3042\u00b7\u3044") << "untranslated source";
    EXPECT_EQ(Narrow(dot, 1000, false), "\xa4\xa2" + kMiddleDotGbk + "\xa4\xa4");
    // The translation has three units, and a partial text is not returned.
    EXPECT_EQ(Wide(aiu, 2), L"") << "capacity too small";
}

TEST_F(WholePath, OverlongSourcesAndEmptyLines) {
    MakeGame("overlong");
    Start();
    // Each two-byte character becomes one UTF-16 unit, so 500 of them fill the line buffer exactly
    // and give 1000 bytes of GBK, while 501 make the first conversion fail.
    ScriptLine longest(Repeat(kAiuSjis.substr(0, 2), 500), 0), overlong(Repeat(kAiuSjis.substr(0, 2), 501), 0);
    ScriptLine empty("", 0);
    EXPECT_EQ(Narrow(longest).size(), 1000u);
    const int index = RecentLines.index;
    char out[8] = "#######";
    // Called directly because Narrow cannot take a negative result.
    EXPECT_EQ(TranslateLine(overlong.bytes.data(), overlong.len, out, sizeof out, true), kSourceTooLong);
    EXPECT_STREQ(out, "#######") << "nothing written: the game shows its own bytes";
    EXPECT_EQ(RecentLines.index, index) << "nor recorded";
    // The wide form does not report the length. It goes on with no units and ends with none.
    EXPECT_EQ(Wide(overlong), L"");
    // An empty source also converts to 0 units, but its length of 0 keeps it from being taken for
    // one that is too long.
    EXPECT_EQ(Narrow(empty), "");
    EXPECT_EQ(TextDic, nullptr);
    EXPECT_EQ(ImageDic, nullptr);
}

TEST_F(WholePath, SignatureAtTheEndOfReadableMemory) {
    MakeGame("pageend");
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const std::size_t page = system.dwPageSize;
    auto* pages = static_cast<char*>(VirtualAlloc(nullptr, 2 * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(pages, nullptr);
    DWORD old;
    ASSERT_TRUE(VirtualProtect(pages + page, page, PAGE_NOACCESS, &old));
    // Places the text so that its NUL is the last byte of the readable page. The other 31 signed
    // bytes lie on the page without access, and copying them unasked would crash.
    char* source = pages + page - kAiuSjis.size() - 1;
    std::memcpy(source, kAiuSjis.data(), kAiuSjis.size() + 1);

    // The NUL and 31 unreadable bytes all count as 0, which makes 32 bytes or 64 hex digits after
    // the two slashes.
    folder_->Write("mes_chs\\main.txt", Pair(kAiuUtf8 + "//" + std::string(64, '0'), kNihaoUtf8));
    Start();
    char out[1000];
    EXPECT_EQ(TranslateLine(source, int32_t(kAiuSjis.size()), out, sizeof out, true), 4);
    EXPECT_EQ(std::string(out, 4), kNihaoGbk) << "unreadable bytes sign as 0";
    // MEM_RELEASE requires a size of 0 and frees both pages.
    VirtualFree(pages, 0, MEM_RELEASE);
}

TEST_F(WholePath, RecentLinesKeepWhatWasShown) {
    MakeGame("recent");
    Start();
    // The first dictionary load creates the slots, even with no dictionary files in the folder.
    ASSERT_NE(RecentLines.slots[0], nullptr);
    Narrow(ScriptLine(kKakiSjis, 1));
    std::wstring last(reinterpret_cast<const wchar_t*>(RecentLines.slots[RecentLines.index]));
    EXPECT_EQ(last, L"\u304b\u304d\u304f");
    // The ring is shared by the whole process and keeps its index from earlier tests, so the
    // checks compare with this value instead of a fixed slot.
    int index = RecentLines.index;
    Narrow(ScriptLine("ASCII only", 1));
    // The literal is split because a, b and c are hex digits and would otherwise be read as part
    // of the \xa0 escape.
    Wide(ScriptLine("\x82\xa0" "abc", 1));
    EXPECT_EQ(RecentLines.index, index) << "ASCII, and non-ASCII only in the first character";
    Wide(ScriptLine(kAiuSjis, 1));
    EXPECT_EQ(RecentLines.index, (index + 1) % kRecentLineSlots) << "message boxes enter the ring too";
}

TEST_F(WholePath, JournalRoundTrip) {
    MakeGame("roundtrip");
    Start();
    ScriptLine first(kAiuSjis, 0x10), second(kKakiSjis, 0x30);
    EXPECT_EQ(Narrow(first), kAiuGbk);
    EXPECT_EQ(Narrow(second), kKakiGbk);
    // The same text at the same place misses again, yet must not add a second key.
    EXPECT_EQ(Narrow(first), kAiuGbk);
    EXPECT_EQ(Wide(ScriptLine(kDotSjis, 0)), L"\u3042\u00b7\u3044");
    EXPECT_EQ(JournalKeyCount(Journal), 2) << "each place once; message boxes never";
    // Closed so that the finished file can be read back, and so that Start can open it anew.
    JournalClose(&Journal);

    // The translator fills in the journal and drops it into mes_chs.
    std::string journal = folder_->Read("text_jp.txt");
    ASSERT_NE(journal.find(kAiuUtf8 + first.Signature()), std::string::npos) << journal;
    const std::string translations[] = {kNihaoUtf8, kShijieUtf8};
    std::string filled;
    int filledIn = 0;
    // Goes through the CRLF-ended lines and appends a translation to the first two that begin with
    // the marker. This relies on the journal keeping the order of the misses: the first text gets
    // the first translation.
    for (std::size_t at = 0, end; (end = journal.find("\r\n", at)) != std::string::npos; at = end + 2) {
        std::string line = journal.substr(at, end - at);
        if (line.rfind("\xe2\x97\x8f", 0) == 0 && filledIn < 2) line += translations[filledIn++];
        filled += line + "\r\n";
    }
    ASSERT_EQ(filledIn, 2) << journal;
    folder_->Write("mes_chs\\text_jp.txt", filled);
    Start();
    EXPECT_EQ(Narrow(first), kNihaoGbk);
    EXPECT_EQ(Narrow(second), kShijieGbk);
    // The journal wrote signed keys only, so the text at a third place finds no plain entry to
    // fall back on.
    EXPECT_EQ(Narrow(ScriptLine(kAiuSjis, 0x40)), kAiuGbk) << "signed: only at its own place";
}

TEST_F(WholePath, JournalThatCannotOpenLeavesTheRestWorking) {
    MakeGame("nojournal");
    // A folder with the journal's name keeps a file of that name from being opened.
    folder_->MakeFolder("text_jp.txt");
    folder_->Write("mes_chs\\main.txt", Pair(kAiuUtf8, kNihaoUtf8));
    Start();
    EXPECT_EQ(Journal.file, nullptr);
    EXPECT_EQ(Narrow(ScriptLine(kKakiSjis, 0)), kKakiGbk);
    EXPECT_EQ(Narrow(ScriptLine(kAiuSjis, 0)), kNihaoGbk);
}

TEST_F(WholePath, OverridesAndReloads) {
    MakeGame("overrides");
    folder_->Write("mes_chs\\a.txt", Pair(kAiuUtf8, kShijieUtf8) + Pair(kKakiUtf8, kShijieUtf8));
    // The leading underscore marks an override file. Its second pair repeats the source as the
    // translation and must not displace the entry from a.txt.
    folder_->Write("mes_chs\\_fix.txt", Pair(kAiuUtf8, kNihaoUtf8) + Pair(kKakiUtf8, kKakiUtf8));
    Start();
    EXPECT_EQ(Narrow(ScriptLine(kAiuSjis, 0)), kNihaoGbk) << "the override wins";
    EXPECT_EQ(Narrow(ScriptLine(kKakiSjis, 0)), kShijieGbk) << "an override equal to its source changes nothing";

    std::string before = TextDicImage();
    LoadDictionaries();
    EXPECT_EQ(TextDicImage(), before) << "a reload of unchanged files";

    // These relative paths reach the files only because the game folder is the current directory.
    DeleteFileA("mes_chs\\a.txt");
    DeleteFileA("mes_chs\\_fix.txt");
    LoadDictionaries();
    // With no text files left, the reload must drop the old dictionary, or the deleted
    // translations would still be shown.
    EXPECT_EQ(TextDic, nullptr);
    EXPECT_EQ(Narrow(ScriptLine(kAiuSjis, 0)), kAiuGbk);
    folder_->Write("mes_chs\\b.txt", Pair(kAiuUtf8, kNihaoUtf8));
    LoadDictionaries();
    EXPECT_EQ(Narrow(ScriptLine(kAiuSjis, 0)), kNihaoGbk) << "a dropped dictionary comes back";
}

// The directory search matches 8.3 short names as well: "a.txt~" is A~1.TXT.
TEST_F(WholePath, EditorBackupsAreNoComparisonFiles) {
    MakeGame("backups");
    folder_->Write("mes_chs\\main.txt", Pair(kAiuUtf8, kNihaoUtf8));
    folder_->Write("mes_chs\\MORE.TXT", Pair(kDotUtf8, kShijieUtf8));
    // This text has no other entry, so reading the backup would show up as a translation. The old
    // override below would likewise replace the first text's translation.
    folder_->Write("mes_chs\\main.txt~", Pair(kKakiUtf8, kShijieUtf8));
    folder_->Write("mes_chs\\_fix.txt_old", Pair(kAiuUtf8, kShijieUtf8));
    Start();
    EXPECT_EQ(Narrow(ScriptLine(kAiuSjis, 0)), kNihaoGbk) << "an old override's backup replaces nothing";
    EXPECT_EQ(Narrow(ScriptLine(kKakiSjis, 0)), kKakiGbk) << "a backup adds nothing";
    EXPECT_EQ(Narrow(ScriptLine(kDotSjis, 0)), kShijieGbk) << "an upper-case ending is read";
    ASSERT_NE(TextDic, nullptr);
    // One entry from main.txt and one from MORE.TXT; the backup's text would be a third.
    EXPECT_EQ(TextDic->GetCount(), 2);
}

}  // namespace
