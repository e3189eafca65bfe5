// build against the DLL's own load and Shift+F9 export, in the Windows tree.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "comparison_pairs.h"
#include "dictionaries.h"
#include "game_folder.h"
#include "message_loop.h"
#include "base/command_status.h"
#include "translators/translator_commands.h"

using namespace qvdict::base;
using namespace qvdict::translators;

namespace {

TEST(GameExport, BuildWritesTheBytesTheGameExports) {
    GameFolder folder("qvdict_export");
    folder.Write("mes_chs\\b.txt", Pair("one", "first") + Pair("two", "second") + Pair("same", "same"));
    folder.Write("mes_chs\\a.txt", Pair("one", "again") + Pair("three", "third"));
    folder.Write("mes_chs\\UPPER.TXT", Pair("four", "fourth"));
    folder.Write("mes_chs\\_2.txt", Pair("two", "later override"));
    folder.Write("mes_chs\\_1.txt", Pair("two", "override") + Pair("five", "fifth"));
    folder.Write("mes_chs\\notes.md", Pair("six", "not read"));
    // Its short name may end in .TXT; the game reads long names alone, as the tool does.
    folder.Write("mes_chs\\backup.txt1", Pair("seven", "not read"));
    folder.Write("mes_chs\\sub\\c.txt", Pair("eight", "not read: subfolders are not"));
    LoadDictionaries();
    ASSERT_TRUE(ExportTextDic());

    std::ostringstream out, err;
    ASSERT_EQ(BuildCommand(folder.Path(), folder.Path() + "\\tool.bin", out, err), kExitClean) << err.str();
    const std::string exported = folder.Read(kExportFileName);
    EXPECT_FALSE(exported.empty());
    EXPECT_EQ(folder.Read("tool.bin"), exported);
}

}  // namespace
