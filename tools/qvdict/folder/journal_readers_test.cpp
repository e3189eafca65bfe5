// The journal as merge, todo, stats and doctor read it: a journal the game
// would misread is refused by each with the line at fault, and merge writes
// its target where and only where it may.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "comparison_pairs.h"
#include "game_folder_case.h"
#include "json_test_support.h"
#include "base/command_status.h"
#include "folder/journal_records.h"

using namespace qvdict::base;
using namespace qvdict::folder;

namespace {

namespace fs = std::filesystem;

const std::string kA = "\xe3\x81\x82", kI = "\xe3\x81\x84";  // あ, い
const std::string kScene = "; SCENE01\r\n\r\n";
const std::string kTarget = "mes_chs/t.txt";

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

std::string Contents(const GameFolderCase& folder, const std::string& relative) {
    const Snapshot files = Take(folder.Dir());
    const auto it = files.find(relative);
    return it == files.end() ? "<none>" : std::string(it->second.begin(), it->second.end());
}

TEST(QvdictJournalReaders, AJournalTheGameMisreadsIsRefusedByEveryReader) {
    // The numbers in the faults follow from the bytes. A translation line opens with two 3-byte
    // marks around four digits, 10 bytes, so 540 characters of 3 bytes make 10 + 1620 = 1630.
    // Columns count characters: marks and digits take 6, A is the 7th, the bad byte the 8th. The
    // UTF-16 row states its length, 12, because its first NUL would otherwise end the string.
    const struct {
        const char* name;
        std::string journal;  // empty: text_jp.txt is a folder
        const char* fault;    // null: read as the game writes it
    } kRows[] = {
        {"as the game writes it", kScene + Pair(kA, "A") + Pair(kI, ""), nullptr},
        {"GBK", kScene + "\xA1\xF0" "0000\xA1\xF0\xA4\xA2\r\n\xA1\xF1" "0000\xA1\xF1" "A\r\n",
         "text_jp.txt:3: the file is GBK (code page 936), not UTF-8"},
        {"UTF-16", std::string("\xFF\xFE;\0 \0S\0\r\0\n\0", 12), "text_jp.txt:1: the file is UTF-16, not UTF-8"},
        {"CR only", "; SCENE01\r\r" + Source(kA).substr(0, Source(kA).size() - 2) + "\r",
         "text_jp.txt:1: line ends are CR only from here"},
        {"a folder", "", "text_jp.txt: a folder, not a journal"},
        // Cut by the game at 1499 bytes, inside a character.
        {"a translation line the game cuts", kScene + Pair(kA, Repeat("\xe4\xbd\xa0", 540)),
         "text_jp.txt:4: line of 1630 bytes: the game reads it in pieces of 1499 bytes"},
        {"bytes that are not UTF-8", kScene + Pair(kA, "A\xff"), "text_jp.txt:4: column 8: not valid UTF-8"},
    };
    const std::string kept = Pair("x", "y");
    for (const auto& row : kRows) {
        GameFolderCase folder("journal");
        folder.Write(kTarget, Text(kept));
        if (row.journal.empty()) {
            fs::create_directories(folder.Dir() / "text_jp.txt");
        } else {
            folder.Write("text_jp.txt", Text(row.journal));
        }
        const std::string journal = (folder.Dir() / "text_jp.txt").u8string();
        // Only merge is passed the journal's path; the other three find text_jp.txt in the folder.
        // As merge runs first, they see the target as it left it.
        const Result merge = folder.Run("merge", {"--into", (folder.Dir() / kTarget).u8string()}, journal);
        const Result todo = folder.Run("todo");
        const Result stats = folder.Run("stats");
        const Result doctor = folder.Run("doctor");
        if (row.fault == nullptr) {
            EXPECT_EQ(merge.code, kExitClean) << row.name << ": " << merge.err;
            EXPECT_EQ(todo.code, kExitClean) << row.name << ": " << todo.err;
            EXPECT_EQ(stats.code, kExitClean) << row.name << ": " << stats.err;
            EXPECT_NE(doctor.out.find("ok: text_jp.txt: 2 records"), std::string::npos) << row.name << ": " << doctor.out;
            continue;
        }
        const std::string fault = row.fault;
        for (const auto& command : {std::make_pair("merge", &merge), std::make_pair("todo", &todo),
                                    std::make_pair("stats", &stats)}) {
            const Result& r = *command.second;
            EXPECT_EQ(r.code, kExitFindings) << row.name << ", " << command.first << ": " << r.out << r.err;
            EXPECT_NE(r.err.find(fault), std::string::npos) << row.name << ", " << command.first << ": " << r.err;
            EXPECT_EQ(r.out, "") << row.name << ", " << command.first;
        }
        EXPECT_NE(merge.err.find("nothing merged"), std::string::npos) << row.name << ": " << merge.err;
        // Byte for byte the pair written at the start: a refused merge must not leave part of its
        // work in the target.
        EXPECT_EQ(Contents(folder, kTarget), kept) << row.name;
        EXPECT_EQ(doctor.code, kExitFindings) << row.name;
        EXPECT_NE(doctor.out.find("error: text_jp.txt: the game misreads it"), std::string::npos)
            << row.name << ": " << doctor.out;
        EXPECT_NE(doctor.out.find("    " + fault), std::string::npos) << row.name << ": " << doctor.out;
    }
}

TEST(QvdictJournalReaders, ScriptsSurviveTodoAndABom) {
    GameFolderCase folder("scripts");
    folder.Write("mes_chs/a.txt", Text(Pair(kA, "A")));
    // An editor's byte order mark before the first script comment.
    folder.Write("text_jp.txt", Text(std::string(kByteOrderMark) + kScene + Pair(kA, "") + Pair(kI, "") +
                                     "; SCENE02\r\n\r\n" + Pair("\xe3\x81\x86", "")));
    // a.txt translates one of the two sources under SCENE01, hence journaled 2, translated 1,
    // missing 1. Its pair stands under no script comment, so pairs is 0.
    const Result stats = folder.Run("stats", {"--json"});
    EXPECT_EQ(RowWhere(ParsedJson(stats.out)["scripts"], "script", "SCENE01"),
              nlohmann::json::parse(R"({"script": "SCENE01", "pairs": 0, "signed": 0, "plain": 0, "overrides": 0,
                                        "errors": 0, "warnings": 0, "journaled": 2, "translated": 1, "missing": 1})"))
        << stats.out;

    const Result todo = folder.Run("todo");
    EXPECT_EQ(todo.code, kExitClean) << todo.err;
    // The list numbers its pairs across scripts, so the second is 0001 although it opens SCENE02.
    // Pair writes 0000; the digits start at byte 3, after the 3-byte mark, on the source line and
    // again on the translation line. The first replacement keeps the length, so the second offset
    // still fits.
    const std::string listed = "; SCENE01\r\n\r\n" + Pair(kI, "") + "\r\n; SCENE02\r\n\r\n" +
                               Pair("\xe3\x81\x86", "").replace(3, 4, "0001").replace(Source("\xe3\x81\x86").size() + 3, 4, "0001") +
                               "\r\n";
    EXPECT_EQ(todo.out.substr(todo.out.find("\r\n\r\n") + 4), listed);

    // Filled in and merged: the pairs arrive under their scripts.
    std::string filled = todo.out;
    // A translation mark directly before the line end closes the number of an empty translation;
    // the opening mark is followed by digits. Once T is put in, the text at this place no longer
    // matches, so the search can go on from the same offset.
    for (std::size_t at = 0; (at = filled.find(std::string(kTranslationMark) + "\r\n", at)) != std::string::npos;) {
        filled.replace(at, std::string(kTranslationMark).size(), std::string(kTranslationMark) + "T");
    }
    folder.Write("filled.txt", Text(filled));
    const Result merge = folder.Run("merge", {"--into", (folder.Dir() / "mes_chs/b.txt").u8string()},
                                    (folder.Dir() / "filled.txt").u8string());
    EXPECT_EQ(merge.code, kExitClean) << merge.err;
    const std::string merged = Contents(folder, "mes_chs/b.txt");
    EXPECT_NE(merged.find("; SCENE01\r\n\r\n" + Source(kI)), std::string::npos) << merged;
    EXPECT_NE(merged.find("; SCENE02\r\n\r\n"), std::string::npos) << merged;
}

TEST(QvdictJournalReaders, MergeRefusesAReadOnlyTargetAndWritesThroughALink) {
    const std::string kept = Pair("x", "y");
    {
        GameFolderCase folder("readonly");
        folder.Write(kTarget, Text(kept));
        folder.Write("j.txt", Text(kScene + Pair(kA, "A")));
        SetReadOnly(folder.Dir() / kTarget, true);
        const Result r = folder.Run("merge", {"--into", (folder.Dir() / kTarget).u8string()},
                                    (folder.Dir() / "j.txt").u8string());
        EXPECT_EQ(r.code, kExitCannotRun) << r.out;
        EXPECT_NE(r.err.find("is read-only"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing merged"), std::string::npos) << r.err;
        // Found under this name only if the file is still read-only, so both the bytes and the
        // attribute are checked.
        EXPECT_EQ(Contents(folder, kTarget + " (read-only)"), kept);
    }
    {
        GameFolderCase folder("link");
        folder.Write("elsewhere/real.txt", Text(kept));
        folder.Write("j.txt", Text(kScene + Pair(kA, "A")));
        fs::create_directories(folder.Dir() / "mes_chs");
        std::error_code error;
        fs::create_symlink(folder.Dir() / "elsewhere/real.txt", folder.Dir() / kTarget, error);
        // Making a link can need a right the account lacks, as on Windows. The read-only half has
        // run by then.
        if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
        const Result r = folder.Run("merge", {"--into", (folder.Dir() / kTarget).u8string()},
                                    (folder.Dir() / "j.txt").u8string());
        EXPECT_EQ(r.code, kExitClean) << r.err;
        // Renaming a new file over the target would turn the link into a plain file and leave
        // real.txt as it was.
        EXPECT_TRUE(fs::is_symlink(folder.Dir() / kTarget));
        EXPECT_EQ(Contents(folder, "elsewhere/real.txt"), kept + kScene + Pair(kA, "A") + "\r\n");
    }
}

TEST(QvdictJournalReaders, MergesAtOnceIntoOneFileKeepEveryPair) {
    constexpr int kRounds = 8;
    GameFolderCase folder("together");
    const std::string target = (folder.Dir() / kTarget).u8string();
    folder.Write(kTarget, Text(Pair("x", "y")));
    for (int round = 0; round < kRounds; ++round) {
        const std::string first = "a" + std::to_string(round), second = "b" + std::to_string(round);
        folder.Write(first + ".txt", Text(kScene + Pair(first, "A")));
        folder.Write(second + ".txt", Text(kScene + Pair(second, "B")));
        Result results[2];
        // Adding a pair means reading the target and writing it anew, so without a lock the later
        // writer would drop the earlier one's pair. Repeated rounds give the two runs more chances
        // to overlap. Each run fills its own element of results, read after the join.
        std::thread other([&] {
            results[1] = folder.Run("merge", {"--into", target}, (folder.Dir() / (second + ".txt")).u8string());
        });
        results[0] = folder.Run("merge", {"--into", target}, (folder.Dir() / (first + ".txt")).u8string());
        other.join();
        for (const Result& r : results) EXPECT_EQ(r.code, kExitClean) << "round " << round << ": " << r.err;
        const std::string merged = Contents(folder, kTarget);
        for (const std::string& key : {first, second}) {
            // Each merge numbers its pairs from 0000, so the key, not the number, tells the two
            // apart.
            EXPECT_NE(merged.find(kSourceMark + std::string("0000") + kSourceMark + key + "\r\n"), std::string::npos)
                << "round " << round << ": " << key << " lost";
        }
    }
    const Snapshot files = Take(folder.Dir() / "mes_chs");
    EXPECT_EQ(files.size(), 1u) << "the lock file stays:" << Describe(files);
}

// Room is made for the records a journal can hold, not for its line ends:
// blank lines by the million make room for nothing.
TEST(JournalRecordsAbout, CountsSourceLinesOnly) {
    // Literals are split after a mark's hex bytes, because a digit following them would be read as
    // part of the escape. A source on the first line has no line end before it, so it tests the
    // count's separate look at the start of the bytes.
    const struct {
        const char* name;
        std::string bytes;
        std::size_t about;
    } kCases[] = {
        {"blank lines", std::string(100000, '\n'), 0},
        {"CR LF blank lines", std::string("\r\n\r\n\r\n"), 0},
        {"a journal", "\xEF\xBB\xBF; S\r\n\r\n" + Pair("a", "") + "\r\n" + Pair("b", "") + "\r\n", 2},
        {"a source on the first line", Pair("a", "") + Pair("b", "B"), 2},
        {"a translation line alone", "\xE2\x97\x8F" "0001" "\xE2\x97\x8F" "x\n", 0},
    };
    for (const auto& c : kCases) EXPECT_EQ(JournalRecordsAbout(c.bytes), c.about) << c.name;
}

}  // namespace
