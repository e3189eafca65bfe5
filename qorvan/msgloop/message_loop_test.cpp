// The information box's text and the export, on the core's own state.
#include "message_loop.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dictionaries.h"
#include "dictionary_files.h"
#include "file_io.h"
#include "game_folder.h"
#include "game_process.h"
#include "journal.h"
#include "recent_lines.h"
#include "sample_texts.h"
#include "translate_line.h"

namespace {

// The buffer has one unit more than kInfoTextUnits for the terminator, and the returned string
// ends at the first null.
std::wstring InfoText() {
    wchar_t text[kInfoTextUnits + 1];
    FormatInfoText(text);
    return text;
}

const std::wstring kDashes = L"-------------------------------------";

// Runs first: nothing has been loaded or translated in this process yet.
TEST(InfoText, BeforeAnythingHappened) {
    // A filled slot here would mean that another test ran first, and the twelve blank lines
    // expected below would no longer hold.
    ASSERT_EQ(RecentLines.slots[0], nullptr);
    // An empty slot still gives a line of its own, hence twelve bare newlines. With no script
    // name, twelve spaces of padding stand before the colon.
    EXPECT_EQ(InfoText(), std::wstring(12, L'\n') + kDashes +
                              L"\nMES_CHS(TXT): 0\nMES_CHS(BIN): 0\nTEXT_JP(TXT): 0\n            : 00000h");
}

TEST(InfoText, LinesOldestFirstCountsNameAndPosition) {
    GameFolder folder("infotext");
    // Two pairs with different sources give the count of 2 expected below.
    folder.Write("mes_chs\\a.txt", Pair("\xe3\x81\x82\xe3\x81\x84", "\xe4\xbd\xa0\xe5\xa5\xbd") + Pair("x", "y"));
    OpenJournal();
    LoadDictionaries();
    // The buffer reaches just past the four position bytes. It is zero-filled, so a short name
    // copied in is followed by nulls.
    std::vector<char> interp(kGameBuild.scriptPosOffset + 4, '\0');
    // Eight bytes are the seven characters of the name and its terminator.
    std::memcpy(&interp[kGameBuild.scriptNameOffset], "scene01", 8);
    // Six significant digits, one more than the minimum of five, so the place shows all six and no
    // leading zero.
    const int32_t position = 0x123456;
    std::memcpy(&interp[kGameBuild.scriptPosOffset], &position, 4);
    // This points into a local vector, so it has to be cleared before the test returns.
    HostInterp = interp.data();

    // Thirteen lines: the first is pushed out of the ring.
    for (int i = 0; i < 13; ++i) {
        // The bytes 82 A0 are U+3042 in Shift-JIS, and the number makes each line a different
        // text. The zeros appended next lie beyond the length passed, which strlen ends at the
        // first null.
        std::string sjis = "a\x82\xa0" + std::to_string(i);
        sjis.append(40, '\0');
        char out[100];
        TranslateLine(sjis.c_str(), int32_t(std::strlen(sjis.c_str())), out, sizeof out, true);
    }
    std::wstring expected;
    for (int i = 1; i < 13; ++i) expected += L"a\u3042" + std::to_wstring(i) + L"\n";
    expected += kDashes + L"\nMES_CHS(TXT): 2\nMES_CHS(BIN): 0\nTEXT_JP(TXT): 13\nscene01     : 123456h";
    EXPECT_EQ(InfoText(), expected);

    // All 26 characters are copied without a terminator. The box keeps the first 16, and as that
    // is wider than the 12-character padding, the colon follows at once.
    std::memcpy(&interp[kGameBuild.scriptNameOffset], "a_name_of_16_chars_or_more", 26);
    EXPECT_NE(InfoText().find(L"\na_name_of_16_cha: 123456h"), std::wstring::npos) << "a long name is cut";

    HostInterp = nullptr;
    // The next test expects a journal count of 0 and opens no journal itself. It does rely on the
    // lines this test leaves in the ring.
    JournalClose(&Journal);
}

// Five lines of 500 units and seven short ones: the long lines share what the
// short ones and the counts leave of the 2000 units, the counts stay whole.
TEST(InfoText, LongLinesGiveWayToTheCounts) {
    GameFolder folder("infolong");
    // The folder holds no dictionary files, which brings both dictionary counts back to 0.
    LoadDictionaries();
    HostInterp = nullptr;
    std::string sjis = "a";
    // One single-byte and 499 double-byte characters make 1 + 2 * 499 = 999 bytes, the length
    // passed below, and 500 units once widened.
    for (int i = 0; i < 499; ++i) sjis += "\x82\xa0";
    sjis.append(40, '\0');
    char out[1100];
    for (int i = 0; i < 5; ++i) TranslateLine(sjis.c_str(), 999, out, sizeof out, false);
    const std::wstring longLine = L"a" + std::wstring(499, L'\u3042');

    const std::wstring text = InfoText();
    const std::wstring tail = kDashes + L"\nMES_CHS(TXT): 0\nMES_CHS(BIN): 0\nTEXT_JP(TXT): 0\n            : 00000h";
    ASSERT_LE(text.size(), std::size_t(kInfoTextUnits));
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    std::vector<std::wstring> lines;
    // Stopping at twelve lines keeps the dashes and the counts out of the list.
    for (std::size_t at = 0, end; lines.size() < 12 && (end = text.find(L'\n', at)) != std::wstring::npos;
         at = end + 1) {
        lines.push_back(text.substr(at, end - at));
    }
    ASSERT_EQ(lines.size(), 12u);
    std::size_t shortened = 0;
    for (int k = 0; k < 7; ++k) EXPECT_EQ(lines[k], L"a\u3042" + std::to_wstring(k + 6)) << "line " << k << " is whole";
    for (int k = 7; k < 12; ++k) {
        const std::wstring& line = lines[k];
        // The first long line sets the length that the other four must match.
        if (shortened == 0) shortened = line.size();
        EXPECT_EQ(line.size(), shortened) << "line " << k;
        // Everything but the last unit comes from the original line; the last is the ellipsis that
        // marks the cut.
        EXPECT_EQ(line.substr(0, line.size() - 1), longLine.substr(0, line.size() - 1)) << "line " << k;
        EXPECT_EQ(line.back(), L'\u2026') << "line " << k;
    }
    // All five long lines share one length, so making the cut one unit longer costs five units.
    // The text must be too full for that.
    EXPECT_GT(text.size() + 5, std::size_t(kInfoTextUnits)) << "no longer cut would fit";
}

std::string TemporaryName(unsigned long processId, unsigned attempt = 0) {
    return TemporaryPathFor(kExportFileName, processId, attempt).string();
}

TEST(Export, ReplacesTheOldFileOnlyWithAWholeImage) {
    GameFolder folder("export");
    folder.Write("mes_chs\\a.txt", Pair("source", "translation"));
    LoadDictionaries();
    ASSERT_NE(TextDic, nullptr);
    // Taken before any export, to compare with the file byte for byte.
    const std::string image = SavedImage(TextDic);
    const std::string mine = TemporaryName(GetCurrentProcessId());

    folder.Write(kExportFileName, "the previous export");
    // Held open by another program without sharing its deletion: it cannot be replaced.
    HANDLE held = CreateFileA(kExportFileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(ExportTextDic());
    CloseHandle(held);
    EXPECT_EQ(folder.Read(kExportFileName), "the previous export");
    EXPECT_EQ(GetFileAttributesA(mine.c_str()), INVALID_FILE_ATTRIBUTES) << "the temporary file is removed";

    // Something at its own temporary name is left alone; the export goes on under another.
    folder.MakeFolder(mine);
    EXPECT_TRUE(ExportTextDic());
    EXPECT_EQ(folder.Read(kExportFileName), image);
    EXPECT_EQ(GetFileAttributesA(mine.c_str()) & FILE_ATTRIBUTE_DIRECTORY, DWORD(FILE_ATTRIBUTE_DIRECTORY));
    // The name of the second attempt must be free again, as a finished export has been moved to
    // its final name.
    EXPECT_EQ(GetFileAttributesA(TemporaryName(GetCurrentProcessId(), 1).c_str()), INVALID_FILE_ATTRIBUTES);
    RemoveDirectoryA(mine.c_str());
}

// Another game in the folder, halfway through its own export, holds its
// temporary file open: this game's export goes on beside it.
TEST(Export, BesideAnotherGamesExport) {
    GameFolder folder("exportbeside");
    folder.Write("mes_chs\\a.txt", Pair("source", "translation"));
    LoadDictionaries();
    ASSERT_NE(TextDic, nullptr);
    // Any process id but this one gives another temporary name.
    const std::string theirs = TemporaryName(GetCurrentProcessId() + 4);
    ASSERT_NE(theirs, TemporaryName(GetCurrentProcessId()));
    // Share mode 0 keeps everyone else from opening, renaming or deleting the file while the
    // handle is open.
    HANDLE held = CreateFileA(theirs.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(held, "half an image", 13, &written, nullptr);
    EXPECT_TRUE(ExportTextDic());
    CloseHandle(held);
    // Read only after the handle is closed, since its share mode would refuse a second open.
    EXPECT_EQ(folder.Read(theirs), "half an image");
    EXPECT_NE(folder.Read(kExportFileName).size(), 0u);
}

}  // namespace
