// The information box's text and the export, on the core's own state.
#include "message_loop.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dictionaries.h"
#include "game_folder.h"
#include "game_process.h"
#include "journal.h"
#include "recent_lines.h"
#include "sample_texts.h"
#include "translate_line.h"

namespace {

std::wstring InfoText() {
    wchar_t text[kInfoTextUnits + 1];
    FormatInfoText(text);
    return text;
}

const std::wstring kDashes = L"-------------------------------------";

// Runs first: nothing has been loaded or translated in this process yet.
TEST(InfoText, BeforeAnythingHappened) {
    ASSERT_EQ(RecentLines.slots[0], nullptr);
    EXPECT_EQ(InfoText(), std::wstring(12, L'\n') + kDashes +
                              L"\nMES_CHS(TXT): 0\nMES_CHS(BIN): 0\nTEXT_JP(TXT): 0\n            : 00000h");
}

TEST(InfoText, LinesOldestFirstCountsNameAndPosition) {
    GameFolder folder("infotext");
    folder.Write("mes_chs\\a.txt", Pair("\xe3\x81\x82\xe3\x81\x84", "\xe4\xbd\xa0\xe5\xa5\xbd") + Pair("x", "y"));
    OpenJournal();
    LoadDictionaries();
    std::vector<char> interp(kGameBuild.scriptPosOffset + 4, '\0');
    std::memcpy(&interp[kGameBuild.scriptNameOffset], "scene01", 8);
    const int32_t position = 0x123456;
    std::memcpy(&interp[kGameBuild.scriptPosOffset], &position, 4);
    HostInterp = interp.data();

    // Thirteen lines: the first is pushed out of the ring.
    for (int i = 0; i < 13; ++i) {
        std::string sjis = "a\x82\xa0" + std::to_string(i);
        sjis.append(40, '\0');
        char out[100];
        TranslateLine(sjis.c_str(), int32_t(std::strlen(sjis.c_str())), out, sizeof out, true);
    }
    std::wstring expected;
    for (int i = 1; i < 13; ++i) expected += L"a\u3042" + std::to_wstring(i) + L"\n";
    expected += kDashes + L"\nMES_CHS(TXT): 2\nMES_CHS(BIN): 0\nTEXT_JP(TXT): 13\nscene01     : 123456h";
    EXPECT_EQ(InfoText(), expected);

    std::memcpy(&interp[kGameBuild.scriptNameOffset], "a_name_of_16_chars_or_more", 26);
    EXPECT_NE(InfoText().find(L"\na_name_of_16_cha: 123456h"), std::wstring::npos) << "a long name is cut";

    HostInterp = nullptr;
    JournalClose(&Journal);
}

TEST(InfoText, LongLinesAreCutAt2000Units) {
    GameFolder folder("infolong");
    LoadDictionaries();
    std::string sjis = "a";
    for (int i = 0; i < 499; ++i) sjis += "\x82\xa0";
    sjis.append(40, '\0');
    char out[1100];
    for (int i = 0; i < 5; ++i) TranslateLine(sjis.c_str(), 999, out, sizeof out, false);
    std::wstring text = InfoText();
    ASSERT_EQ(text.size(), std::size_t(kInfoTextUnits));
    EXPECT_EQ(text.find(L"MES_CHS"), std::wstring::npos);
}

TEST(Export, ReplacesTheOldFileOnlyWithAWholeImage) {
    GameFolder folder("export");
    folder.Write("mes_chs\\a.txt", Pair("source", "translation"));
    LoadDictionaries();
    ASSERT_NE(TextDic, nullptr);
    const std::string image = SavedImage(TextDic);

    folder.Write(kExportFileName, "the previous export");
    folder.MakeFolder(kExportTemporaryName);  // the temporary file cannot be written
    EXPECT_FALSE(ExportTextDic());
    EXPECT_EQ(folder.Read(kExportFileName), "the previous export");

    RemoveDirectoryA(kExportTemporaryName);
    EXPECT_TRUE(ExportTextDic());
    EXPECT_EQ(folder.Read(kExportFileName), image);
    EXPECT_EQ(GetFileAttributesA(kExportTemporaryName), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
