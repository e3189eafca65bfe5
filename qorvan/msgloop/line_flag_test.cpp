/*
 * Checks the text of a script place, and then the flagging of lines against real files in a
 * scratch folder. The fixture keeps a shown line and a record series as the program would: Show
 * fills the line, Flag appends it, and Contents reads the file back byte for byte. Both states
 * last through one test, so the flags in it build on each other, and a new test starts from zero.
 */
#include "line_flag.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "comparison_marks.h"
#include "script_place.h"
#include "scratch_path.h"

namespace {

namespace fs = std::filesystem;

const std::string kBom = "\xEF\xBB\xBF";
// The signature at the end of a key. A key of nothing else has no text, and RecordShownLine is
// expected to refuse it.
const std::string kSig = "//" + std::string(64, 'A');
const std::string kAi = "\xE3\x81\x82\xE3\x81\x84";  // あい
const std::string kNihao = "\xE4\xBD\xA0\xE5\xA5\xBD";  // 你好
// A fixed time keeps the expected text constant, and its fields all differ, so two swapped ones
// would show.
const JournalTime kNow = {2026, 1, 2, 3, 4, 5};

TEST(ScriptPlace, AsTheInformationBoxShowsIt) {
    // The room includes the terminator: a room of 9 leaves 8 characters, "start" and three of the
    // padding spaces, and a room of 1 leaves an empty text.
    const struct {
        const char* name;
        uint32_t position;
        std::size_t room;
        const char* expected;
    } kCases[] = {
        {"", 0, 64, "            : 00000h"},
        {"start", 0x1A, 64, "start       : 0001Ah"},
        {"exactly12chr", 0xABCDE, 64, "exactly12chr: ABCDEh"},
        {"longer_than_twelve", 0x123456, 64, "longer_than_twelve: 123456h"},
        {"s", 0xFFFFFFFF, 64, "s           : FFFFFFFFh"},
        {"start", 0x1A, 9, "start   "},
        {"start", 0x1A, 1, ""},
    };
    for (const auto& c : kCases) {
        char narrow[64];
        const std::size_t len = FormatScriptPlace(c.name, c.position, narrow, c.room);
        EXPECT_EQ(std::string(narrow), c.expected) << c.name << " at " << c.position << " in " << c.room;
        // The length returned is that of the text written, after any cut.
        EXPECT_EQ(len, std::strlen(c.expected)) << c.name;
        // The box's wide text is the same rule.
        wchar_t wideName[32], wide[64];
        // Runs up to and including the terminator, which the wide name needs as well.
        for (std::size_t i = 0; i <= std::strlen(c.name); ++i) wideName[i] = wchar_t(c.name[i]);
        FormatScriptPlace(wideName, c.position, wide, c.room);
        EXPECT_EQ(std::wstring(wide), std::wstring(c.expected, c.expected + std::strlen(c.expected))) << c.name;
    }
    // 19 for the name, 2 for the colon and space, 8 digits, the "h" and the terminator: 31 units.
    static_assert(ScriptPlaceUnits(19) >= 19 + 2 + 8 + 1 + 1, "a 19-character name and eight digits");
}

// The number stands on both sides of both texts, four times in a record.
std::string Record(const char* number, const std::string& key, const std::string& translation) {
    return std::string(kSourceMark) + number + kSourceMark + key + "\r\n" + kTranslationMark + number +
           kTranslationMark + translation + "\r\n\r\n";
}

class LineFlagTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Named after the running test, so tests do not meet in one folder; what an aborted run
        // left there is removed first.
        dir_ = ScratchPath("qorvan-flag-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = (dir_ / kFlagFileName).string();
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Contents() const {
        // Binary, so that "\r\n" is not turned into "\n". A file that does not exist reads as
        // empty, which the first flag's step relies on.
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void Show(const std::string& key, const std::string& translation) {
        // The line comes before its translation. A failed ASSERT leaves only this helper, not the
        // test that called it.
        ASSERT_TRUE(RecordShownLine(&shown_, key.data(), int32_t(key.size())));
        RecordShownTranslation(&shown_, translation.data(), int32_t(translation.size()));
    }
    bool Flag(const char* script, const char* place) {
        return FlagShownLine(path_.c_str(), &series_, shown_, script, place, kNow);
    }

    fs::path dir_;
    std::string path_;
    ShownLine shown_ = {};
    RecordSeries series_ = {};
};

TEST_F(LineFlagTest, BeforeAnyLineNothingIsWritten) {
    EXPECT_FALSE(Flag("start", "start       : 00000h"));
    EXPECT_FALSE(fs::exists(path_));
    // A line without text is no line on screen.
    EXPECT_FALSE(RecordShownLine(&shown_, kSig.data(), int32_t(kSig.size())));
    // The refused key must not count as a shown line, so flagging still fails and creates no file.
    EXPECT_FALSE(Flag("start", "start       : 00000h"));
    EXPECT_FALSE(fs::exists(path_));
}

// Each flag is one piece: the byte order mark only at the file's start, the
// script's name when it changed, the place and time, then the record.
TEST_F(LineFlagTest, PiecesAsTheJournalWritesThem) {
    // The order matters: the numbers run on from 0000 to 0003, and a script comment appears only
    // where the name differs from the step before. An unknown script adds no comment.
    const struct {
        const char* name;
        std::string key, translation;
        const char* script;  // null: not known
        std::string expected;
    } kSteps[] = {
        {"translated, into a new file", kAi + kSig, kNihao, "scene01",
         kBom + "\r\n; scene01\r\n\r\n; scene01     : 0001Ah, 2026-01-02 03:04:05\r\n" + Record("0000", kAi + kSig, kNihao)},
        {"untranslated, same script", kAi + "x" + kSig, "", "scene01",
         "; scene01     : 0001Ah, 2026-01-02 03:04:05\r\n" + Record("0001", kAi + "x" + kSig, "")},
        {"another script", kAi + kSig, kNihao, "scene02",
         "; scene02\r\n\r\n; scene02     : 0001Ah, 2026-01-02 03:04:05\r\n" + Record("0002", kAi + kSig, kNihao)},
        {"script not known", kAi + kSig, kNihao, nullptr,
         "; scene02     : 0001Ah, 2026-01-02 03:04:05\r\n" + Record("0003", kAi + kSig, kNihao)},
    };
    for (const auto& step : kSteps) {
        Show(step.key, step.translation);
        // Only what this step appended is compared, from the old end of the file onwards.
        const std::size_t before = Contents().size();
        // The script names here have 7 characters, so the padding fills up the rest of the name's
        // width.
        const std::string place = std::string(step.script != nullptr ? step.script : "scene02") + std::string(
            kScriptPlaceNameWidth - 7, ' ') + ": 0001Ah";
        EXPECT_TRUE(Flag(step.script, place.c_str())) << step.name;
        EXPECT_EQ(Contents().substr(before), step.expected) << step.name;
    }
}

TEST_F(LineFlagTest, AnExistingFileGetsNoByteOrderMark) {
    // The temporary stream closes at the end of this statement, so the text is on disk before Flag
    // looks at the file.
    std::ofstream(path_, std::ios::binary) << kBom << "; flagged before\r\n";
    Show(kAi + kSig, "");
    ASSERT_TRUE(Flag("start", "start       : 00010h"));
    // Number and script comment follow the series, which is new, and not what the file already
    // holds.
    EXPECT_EQ(Contents(), kBom + "; flagged before\r\n; start\r\n\r\n; start       : 00010h, 2026-01-02 03:04:05\r\n" +
                              Record("0000", kAi + kSig, ""));
}

TEST_F(LineFlagTest, AFolderThatCannotBeWrittenGivesFalse) {
    Show(kAi + kSig, kNihao);
    // The parent folder is missing, so the file can be neither found nor created.
    path_ = (dir_ / "no such folder" / kFlagFileName).string();
    EXPECT_FALSE(Flag("start", "start       : 00010h"));
}

}  // namespace
