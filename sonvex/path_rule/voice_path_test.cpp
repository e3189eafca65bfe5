// The path rule: which opens are voice opens and which Ogg file serves each.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "voice_path.h"

namespace {

struct PathRow {
    const char* name;
    const char* path;
    std::optional<std::string> ogg;  // nullopt: the open goes to the system unchanged
};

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

INSTANTIATE_TEST_SUITE_P(SonvexRows, VoicePathRule, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<PathRow>& info) { return std::string(info.param.name); });

TEST(SonvexVoicePath, EveryUpperCaseLetterIsLoweredAndNoOtherByteChanges) {
    std::string path = "voice\\";
    for (int byte = 1; byte < 256; ++byte) {
        if (byte != '.') path += static_cast<char>(byte);
    }
    std::optional<std::string> ogg = VoiceOggPath(path.c_str());
    ASSERT_TRUE(ogg.has_value());
    ASSERT_EQ(ogg->size(), path.size() + 4);
    for (std::size_t i = 0; i < path.size(); ++i) {
        const unsigned char in = static_cast<unsigned char>(path[i]);
        const unsigned char out = static_cast<unsigned char>((*ogg)[i]);
        const unsigned char expected = (in >= 'A' && in <= 'Z') ? static_cast<unsigned char>(in + 32) : in;
        EXPECT_EQ(out, expected) << "byte 0x" << std::hex << int(in);
    }
}

}  // namespace
