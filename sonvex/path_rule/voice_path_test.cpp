// The voice rule: which opens are served, and which Ogg file serves each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

#include "voice_path.h"

namespace {

struct PathRow {
    // Becomes part of the test's name, so it must be unique in its table and hold only letters,
    // digits and underscores.
    const char* name;
    // A plain pointer, so that a row can pass null as a caller of CreateFileA might.
    const char* path;
    std::optional<std::string> ogg;  // nullopt: the open goes to the system unchanged
};

// The cut is at the last '.' of the whole path, not of the file name: "voice\v1.0\a001" has its
// only dot in the folder and becomes "voice\v1.ogg". In a new row, mind that a hex escape takes in
// every hex digit after it: "\x83V" ends at the 'V', but "\x83a" would not end at the 'a'.
const PathRow kRows[] = {
    {"lower_case_voice_file", "voice\\a001.wav", "voice\\a001.ogg"},
    {"mixed_case_is_lowered", "Voice\\A001.WAV", "voice\\a001.ogg"},
    {"upper_case_word", "VOICE\\A001.WAV", "voice\\a001.ogg"},
    {"no_dot_appends_to_whole_path", "voice\\a001", "voice\\a001.ogg"},
    {"word_only_in_folder", "data\\MyVoices\\x.bin", "data\\myvoices\\x.ogg"},
    {"absolute_path_through_voice_folder", "C:\\Game\\Voice\\Sub\\line07.wav", "c:\\game\\voice\\sub\\line07.ogg"},
    {"word_in_file_name_only", "se\\voice01.wav", "se\\voice01.ogg"},
    {"only_dot_in_folder_cuts_there", "voice.d\\a001", "voice.ogg"},
    {"last_dot_wins", "voice\\a.b.c.wav", "voice\\a.b.c.ogg"},
    {"dot_in_folder_after_word", "voice\\v1.0\\a001", "voice\\v1.ogg"},
    {"trailing_dot", "voice\\a001.", "voice\\a001.ogg"},
    {"word_alone", "voice", "voice.ogg"},
    {"word_split_by_case_still_counts", "vOiCe", "voice.ogg"},
    {"forward_slashes_kept", "Voice/A001.wav", "voice/a001.ogg"},
    // 0x83 0x56 is a Shift-JIS double-byte character whose second byte is 'V'.
    {"second_byte_of_double_byte_char_lowered", "\x83Voice\\a.wav", "\x83voice\\a.ogg"},
    {"high_bytes_untouched", "voice\\\xC0\xDA.wav", "voice\\\xC0\xDA.ogg"},
    {"ogg_extension_let_through", "voice\\a001.ogg", std::nullopt},
    {"upper_case_ogg_let_through", "VOICE\\A001.OGG", std::nullopt},
    {"ogg_in_middle_let_through", "voice\\a001.ogg.wav", std::nullopt},
    {"ogg_in_folder_let_through", "x.OGG\\voice\\a.wav", std::nullopt},
    {"not_a_voice_path", "bgm\\b01.wav", std::nullopt},
    {"word_broken_up", "voi ce\\a.wav", std::nullopt},
    {"scratch_file_let_through", "sonvex.wav", std::nullopt},
    {"empty_path", "", std::nullopt},
    {"null_path", nullptr, std::nullopt},
};

class VoicePathRule : public ::testing::TestWithParam<PathRow> {};

TEST_P(VoicePathRule, GivesTheServingOggPathOrNone) {
    const PathRow& row = GetParam();
    std::optional<std::string> ogg = VoiceOggPath(row.path);
    EXPECT_EQ(ogg, row.ogg) << row.name << ": path \"" << (row.path ? row.path : "(null)") << "\" gave "
                            << (ogg ? "\"" + *ogg + "\"" : std::string("no voice open"));
}

// Each row becomes a test of its own under its name, so one can be run or filtered alone and a
// failure does not hide the others.
INSTANTIATE_TEST_SUITE_P(SonvexRows, VoicePathRule, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<PathRow>& info) { return std::string(info.param.name); });

// Ties the two functions together: what VoiceOggPath gives, IsVoiceOggFile must accept. A row such
// as "a.voice" would fail here, because the cut takes away its only "voice" and leaves "a.ogg".
TEST(SonvexVoicePath, EveryOggFileTheRuleServesFromIsAVoiceFile) {
    for (const PathRow& row : kRows) {
        if (row.ogg) {
            EXPECT_TRUE(IsVoiceOggFile(*row.ogg)) << row.name << ": " << *row.ogg;
        }
    }
}

struct OggFileRow {
    const char* path;
    bool voice;
};

// The first ".ogg" must also be the end: in "voice/a001.ogg.ogg" it is at 10, and 10 + 4 is not
// the length of 18. "a.ogg" ends rightly but lacks the word, and "ogg/voice" has the word but no
// dot before "ogg".
const OggFileRow kOggFileRows[] = {
    {"voice/a001.ogg", true},
    {"Voice/Sub/A001.OGG", true},
    {"voices/x.ogg", true},
    {"se/voice01.ogg", true},
    {"voice.ogg", true},
    {"bgm/b01.ogg", false},
    {"voice/a001.ogg.ogg", false},  // an open of it holds ".ogg": let through
    {"voice/a001.ogg.bak", false},
    {"voice/a001.wav", false},
    {"a.ogg", false},
    {"ogg/voice", false},
    {"", false},
};

TEST(SonvexVoicePath, VoiceFilesAreTheOggFilesTheRuleServesFrom) {
    for (const OggFileRow& row : kOggFileRows) {
        EXPECT_EQ(IsVoiceOggFile(row.path), row.voice) << row.path;
    }
}

TEST(SonvexVoicePath, EveryUpperCaseLetterIsLoweredAndNoOtherByteChanges) {
    // The prefix makes this a voice path; without it the rule would return nullopt and show
    // nothing of the lowering.
    std::string path = "voice\\";
    // Starts at 1, since a zero byte would end the C string early.
    for (int byte = 1; byte < 256; ++byte) {
        // A dot would be the place of the cut and everything after it would be lost. Without one
        // the whole path survives, 6 + 254 = 260 bytes, and can be compared position by position.
        if (byte != '.') path += static_cast<char>(byte);
    }
    std::optional<std::string> ogg = VoiceOggPath(path.c_str());
    ASSERT_TRUE(ogg.has_value());
    // Only ".ogg" may have been added. The loop below indexes the result by the input's length, so
    // a wrong size has to end the test here.
    ASSERT_EQ(ogg->size(), path.size() + 4);
    for (std::size_t i = 0; i < path.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative; as unsigned char they
        // compare and print as 0x80 to 0xFF.
        const unsigned char in = static_cast<unsigned char>(path[i]);
        const unsigned char out = static_cast<unsigned char>((*ogg)[i]);
        // In ASCII the cases are 32 apart: 'A' is 65 and 'a' is 97. The neighbours '@' and '['
        // must stay as they are.
        const unsigned char expected = (in >= 'A' && in <= 'Z') ? static_cast<unsigned char>(in + 32) : in;
        EXPECT_EQ(out, expected) << "byte 0x" << std::hex << int(in);
    }
}

// The system's values, spelled out here rather than taken from the rule's own
// names: winnt.h and winbase.h.
constexpr uint32_t GENERIC_READ = 0x80000000, GENERIC_WRITE = 0x40000000, GENERIC_EXECUTE = 0x20000000,
                   GENERIC_ALL = 0x10000000, MAXIMUM_ALLOWED = 0x02000000, SYNCHRONIZE = 0x00100000,
                   DELETE = 0x00010000, FILE_READ_DATA = 0x1, FILE_WRITE_DATA = 0x2, FILE_APPEND_DATA = 0x4,
                   FILE_READ_ATTRIBUTES = 0x80, FILE_WRITE_ATTRIBUTES = 0x100;
// These names are macros in the system's headers, so windows.h cannot be included in this file
// along with them.
constexpr uint32_t CREATE_NEW = 1, CREATE_ALWAYS = 2, OPEN_EXISTING = 3, OPEN_ALWAYS = 4, TRUNCATE_EXISTING = 5;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80, FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000,
                   FILE_FLAG_OVERLAPPED = 0x40000000, FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;

struct OpenRow {
    const char* name;
    uint32_t access;
    uint32_t disposition;
    uint32_t flags;
    bool served;  // for a voice path whose Ogg file exists
};

// A served open must pass on access, disposition and flags together. FILE_APPEND_DATA (0x4) fails
// on access although OPEN_ALWAYS is accepted; the rows from "read_create_new" on ask only for
// GENERIC_READ, so there the disposition or the flag alone decides. Access 0 passes because it
// holds no bit beyond reading.
const OpenRow kOpenRows[] = {
    {"read_existing", GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, true},
    {"read_open_always", GENERIC_READ, OPEN_ALWAYS, 0, true},
    {"read_with_reading_flags", GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OVERLAPPED, true},
    {"no_access_asks_to_read_nothing_else", 0, OPEN_EXISTING, 0, true},
    {"specific_read_rights", FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, OPEN_EXISTING, 0, true},
    {"read_and_execute", GENERIC_READ | GENERIC_EXECUTE, OPEN_EXISTING, 0, true},
    {"settings_written", GENERIC_WRITE, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, false},
    {"save_read_and_written", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, 0, false},
    {"appended_as_fopen_a_does", FILE_APPEND_DATA | SYNCHRONIZE, OPEN_ALWAYS, 0, false},
    {"write_data_only", FILE_WRITE_DATA, OPEN_EXISTING, 0, false},
    {"attributes_written", FILE_READ_DATA | FILE_WRITE_ATTRIBUTES, OPEN_EXISTING, 0, false},
    {"delete_asked", GENERIC_READ | DELETE, OPEN_EXISTING, 0, false},
    {"generic_all", GENERIC_ALL, OPEN_EXISTING, 0, false},
    {"maximum_allowed", MAXIMUM_ALLOWED, OPEN_EXISTING, 0, false},
    {"read_create_new", GENERIC_READ, CREATE_NEW, 0, false},
    {"read_create_always", GENERIC_READ, CREATE_ALWAYS, 0, false},
    {"read_truncate_existing", GENERIC_READ, TRUNCATE_EXISTING, 0, false},
    {"read_delete_on_close", GENERIC_READ, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, false},
    {"no_disposition", GENERIC_READ, 0, 0, false},
};

class VoiceOpenRule : public ::testing::TestWithParam<OpenRow> {};

TEST_P(VoiceOpenRule, ServesOnlyReadsOfExistingFiles) {
    const OpenRow& row = GetParam();
    // The path below is the same for every row, so only the three numbers decide between this Ogg
    // path and nullopt.
    const std::optional<std::string> wanted =
        row.served ? std::optional<std::string>("voice\\a001.ogg") : std::nullopt;
    // Checked by itself first, then through ServingOggPath, so a failure shows whether the rule
    // for opens or its use with the path is wrong.
    EXPECT_EQ(ReadsExistingFile(row.access, row.disposition, row.flags), row.served) << row.name;
    EXPECT_EQ(ServingOggPath("Voice\\A001.WAV", row.access, row.disposition, row.flags), wanted)
        << row.name << ": access 0x" << std::hex << row.access << ", disposition " << row.disposition << ", flags 0x"
        << row.flags;
    // Without "voice" in its path no open is served, whatever it asks for.
    EXPECT_EQ(ServingOggPath("bgm\\b01.wav", row.access, row.disposition, row.flags), std::nullopt) << row.name;
}

// The prefix may be the same as for the path rows because the suite's name is part of each test's
// full name.
INSTANTIATE_TEST_SUITE_P(SonvexRows, VoiceOpenRule, ::testing::ValuesIn(kOpenRows),
                         [](const ::testing::TestParamInfo<OpenRow>& info) { return std::string(info.param.name); });

TEST(SonvexVoiceOpenRule, EveryAccessBitBeyondReadingGoesToTheSystem) {
    // winnt.h's rights that only read: FILE_READ_DATA, FILE_READ_EA,
    // FILE_EXECUTE, FILE_READ_ATTRIBUTES, READ_CONTROL, SYNCHRONIZE,
    // GENERIC_EXECUTE, GENERIC_READ.
    const int kReadBits[] = {0, 3, 5, 7, 17, 20, 29, 31};
    for (int bit = 0; bit < 32; ++bit) {
        // The table holds bit positions, not masks: 17 stands for 0x00020000, READ_CONTROL.
        const bool reads = std::find(std::begin(kReadBits), std::end(kReadBits), bit) != std::end(kReadBits);
        // The 1 is unsigned and 32 bits wide, so that the shift by 31 gives 0x80000000 without
        // touching a sign bit.
        EXPECT_EQ(ReadsExistingFile(uint32_t{1} << bit, OPEN_EXISTING, 0), reads) << "access bit " << bit;
        // The shift binds tighter than the |, so this is GENERIC_READ plus one bit. Asking to read
        // as well does not excuse another right: with bit 30, GENERIC_WRITE, the access is
        // 0xC0000000 and the open goes to the system.
        EXPECT_EQ(ReadsExistingFile(GENERIC_READ | uint32_t{1} << bit, OPEN_EXISTING, 0), reads || bit == 31)
            << "GENERIC_READ and access bit " << bit;
    }
}

}  // namespace
