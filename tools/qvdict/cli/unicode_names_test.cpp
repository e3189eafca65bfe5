// Game folders and comparison files named beyond ASCII through every command
// that takes or shows a path: the names reach the files, the files are read
// under those names, and the names come back as given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "comparison_pairs.h"
#include "game_folder_case.h"
#include "json_test_support.h"
#include "base/command_status.h"

#ifdef _WIN32
#include <windows.h>
#endif

using namespace qvdict::base;

namespace {

namespace fs = std::filesystem;

// The names are spelled as UTF-8 bytes, so they do not depend on the character set the compiler
// assumes for this source. A hex escape runs on as long as hex digits follow; here the dot ends
// the last one.
const char kChapter[] = "\xe7\xac\xac\xe4\xb8\x80\xe7\xab\xa0.txt";  // 第一章.txt
const char kA[] = "\xe3\x81\x82", kI[] = "\xe3\x81\x84";             // あ, い

bool Has(const Result& r, const std::string& fragment) {
    return r.out.find(fragment) != std::string::npos || r.err.find(fragment) != std::string::npos;
}

TEST(QvdictNames, EveryCommandReadsAndWritesUnderUnicodeNames) {
    // Two ASCII names, one with a space, stand beside names with letters of two or three bytes in
    // UTF-8: a failure in the latter alone points at encoding.
    const char* const kFolders[] = {
        "Game", "My Game", "Caf\xc3\xa9",
        "\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0 \xe4\xbd\x93\xe9\xa8\x93\xe7\x89\x88",  // ゲーム 体験版
        "\xe6\xb8\xb8\xe6\x88\x8f",                                                  // 游戏
    };
    const Bytes original = Original();
    // Each folder goes through the whole sequence, and later steps lean on earlier ones: lookup
    // and export expect the pair merge added, the second lookup expects the import, and uninstall
    // must undo install.
    for (const char* name : kFolders) {
        GameFolderCase folder(name);
        // UTF-8 rather than string(), which on Windows converts through the code page and can fail
        // or lose letters.
        const std::string dir = folder.Dir().u8string();
        const std::string chapter = dir + "/mes_chs/" + kChapter;
        Base(folder, original);
        folder.Write(std::string("mes_chs/") + kChapter, Text(Pair(kA, "A")));
        folder.Write("mes_chs/plain.txt", Text(Pair("x", "y")));
        // Stays outside mes_chs, so check does not count it; merge takes its pair from here.
        folder.Write("text_jp.txt", Text("; SCENE01\r\n\r\n" + Pair(kI, "I")));

        const Result install = folder.Run("install");
        EXPECT_EQ(install.code, kExitClean) << name << ": " << install.err;
        EXPECT_TRUE(Has(install, "installed: Game.exe")) << name << ": " << install.out;

        const Result check = folder.Run("check");
        // A warning alone leaves the exit code clean.
        EXPECT_EQ(check.code, kExitClean) << name << ": " << check.out << check.err;
        EXPECT_TRUE(Has(check, std::string("mes_chs/") + kChapter + ":0: warning: the name is not ASCII"))
            << name << ": " << check.out;
        // One pair in each of the two files under mes_chs. The single warning is for the chapter's
        // name: the folder's own name, even when beyond ASCII, adds none.
        EXPECT_TRUE(Has(check, "2 files, 2 pairs kept, 0 errors, 1 warning")) << name << ": " << check.out;

        const Result doctor = folder.Run("doctor");
        EXPECT_EQ(doctor.code, kExitClean) << name << ": " << doctor.out << doctor.err;
        EXPECT_TRUE(Has(doctor, "ok: installed: yes")) << name << ": " << doctor.out;

        const Result merge = folder.Run("merge", {"--into", chapter}, dir + "/text_jp.txt");
        EXPECT_EQ(merge.code, kExitClean) << name << ": " << merge.err;
        EXPECT_TRUE(Has(merge, "merged 1 pair into " + chapter)) << name << ": " << merge.out;
        // Written under its name, and under no other.
        const Snapshot files = Take(folder.Dir() / "mes_chs");
        EXPECT_EQ(Describe(files), " plain.txt (26 bytes) " + std::string(kChapter) + " (71 bytes)") << name;

        const Result lookup = folder.Run("lookup", {kI});
        EXPECT_TRUE(Has(lookup, "translation: I\nfrom: the comparison files, plain entry, mes_chs/" +
                                    std::string(kChapter) + ":"))
            << name << ": " << lookup.out << lookup.err;

        // The team's round trip, the catalogue named beyond ASCII as well.
        const std::string catalogue = "\xe8\xa8\xb3\xe6\x96\x87.po";  // 訳文.po
        const Result exported = folder.Run("export", {"-o", dir + "/" + catalogue});
        EXPECT_EQ(exported.code, kExitClean) << name << ": " << exported.err;
        // Three sources: the chapter's own pair, the one merged into it and the one in plain.txt.
        EXPECT_TRUE(Has(exported, "exported 3 entries")) << name << ": " << exported.out;
        const Bytes po = Take(folder.Dir())[catalogue];
        std::string edited(po.begin(), po.end());
        const std::size_t at = edited.find("msgstr \"A\"");
        // Has to stop the test here: replace with npos as its position would throw
        // std::out_of_range.
        ASSERT_NE(at, std::string::npos) << name << ": " << edited;
        edited.replace(at, 11, "msgstr \"B\"");
        folder.Write(catalogue, Bytes(edited.begin(), edited.end()));
        const Result imported = folder.Run("import", {dir}, dir + "/" + catalogue);
        EXPECT_EQ(imported.code, kExitClean) << name << ": " << imported.err;
        EXPECT_TRUE(Has(imported, "1 translation changed")) << name << ": " << imported.out;
        // Looks the text up afresh, so the import must have reached the comparison files and not
        // just its own summary.
        EXPECT_TRUE(Has(folder.Run("lookup", {kA}), "translation: B\n")) << name;

        const Result uninstall = folder.Run("uninstall");
        EXPECT_EQ(uninstall.code, kExitClean) << name << ": " << uninstall.err;
        EXPECT_TRUE(Take(folder.Dir())["Game.exe"] == original) << name;
    }
}

#ifdef _WIN32
// Under Wine the locale sets the code page: a run meant for one code page
// that gets another is caught here.
TEST(QvdictNames, RunsInTheCodePageAsked) {
    const char* asked = std::getenv("QVDICT_EXPECT_CODE_PAGE");
    if (asked == nullptr) GTEST_SKIP() << "no code page asked";
    // atoi turns text that is no number into 0, which GetACP does not return, so a mistyped value
    // fails.
    EXPECT_EQ(GetACP(), UINT(std::atoi(asked)));
}
#endif

TEST(QvdictNames, CheckWarnsOfWhatTheGameNeverReads) {
    GameFolderCase folder("unread");
    folder.Write("mes_chs/a.txt", Text(Pair("line", "x")));
    folder.Write("mes_chs/old/b.txt", Text(Pair("old", "y")));
    // A folder whose name ends in .txt: it must be reported as a subfolder, not read as a file.
    folder.Write("mes_chs/old.txt/c.txt", Text(Pair("older", "z")));
    folder.Write("mes_chs/Caf\xc3\xa9.txt", Text(Pair("cafe", "w")));
    const Result r = folder.Run("check");
    EXPECT_EQ(r.code, kExitClean) << r.err;
    // The whole output is compared, so the order of the warnings and the absence of others count
    // too. The two files are a.txt and the accented one; the pairs in the subfolders are left out.
    // Three warnings are two subfolders plus one name.
    EXPECT_EQ(r.out,
              "mes_chs/old/:0: warning: a subfolder: the game never reads it nor the files in it; move the files "
              "you want shown into mes_chs [subfolder]\n"
              "mes_chs/old.txt/:0: warning: a subfolder: the game never reads it nor the files in it; move the "
              "files you want shown into mes_chs [subfolder]\n"
              "mes_chs/Caf\xc3\xa9.txt:0: warning: the name is not ASCII: the game lists and opens its files "
              "through the system's code page, so a player whose code page cannot spell the name loses the whole "
              "file; use ASCII file names [non-ascii-name]\n"
              "2 files, 2 pairs kept, 0 errors, 3 warnings\n");
    // stats counts them in the total, not against a file.
    const Result stats = folder.Run("stats", {"--json"});
    EXPECT_EQ(ParsedJson(stats.out)["total"],
              nlohmann::json::parse(R"({"pairs": 2, "signed": 0, "plain": 2, "overrides": 0, "errors": 0, "warnings": 3})"))
        << stats.out;
}

}  // namespace
