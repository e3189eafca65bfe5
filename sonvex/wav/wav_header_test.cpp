// The WAV header: every field, read back independently of how it is written.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "wav_header.h"

namespace {

// Each byte is widened before its shift; left as a promoted int, a high byte of 0x80 or more would
// be shifted into the sign bit.
uint32_t U32At(const WavHeader& h, std::size_t at) {
    return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 | uint32_t(h[at + 3]) << 24;
}
uint16_t U16At(const WavHeader& h, std::size_t at) { return uint16_t(h[at] | h[at + 1] << 8); }
std::string IdAt(const WavHeader& h, std::size_t at) { return std::string(h.begin() + long(at), h.begin() + long(at) + 4); }

// One call's three arguments, then the derived fields expected from it. The expected values are
// written out as results, so a mistake in the production arithmetic is not repeated here.
struct HeaderRow {
    const char* name;
    uint16_t channels;
    uint32_t rate;
    int64_t samplesPerChannel;
    uint32_t byteRate;
    uint16_t blockAlign;
    uint32_t dataBytes;
};

// The rows close in on the limits from both sides. In mono, 2^31 - 19 samples make 4294967258
// bytes, one below the maximum; one sample more would make 4294967260, one above it, and is
// clamped to 4294967259. Stereo at 2^30 samples is exactly 2^32 bytes, which would read as 0 if it
// wrapped. In the last row the block align, 131070, keeps only its low 16 bits, 0xFFFE, while the
// data size keeps the full 131070.
const HeaderRow kRows[] = {
    {"mono_22050", 1, 22050, 22050, 44100, 2, 44100},
    {"stereo_44100", 2, 44100, 441000, 176400, 4, 1764000},
    {"six_channels_48000", 6, 48000, 1000, 576000, 12, 12000},
    {"empty_stream", 2, 44100, 0, 176400, 4, 0},
    {"negative_total_counts_as_none", 2, 44100, -131, 176400, 4, 0},
    {"no_channels", 0, 8000, 100, 0, 0, 0},
    {"just_below_2_pow_27_samples", 1, 44100, (1 << 27) - 1, 88200, 2, (1u << 28) - 2},
    {"2_pow_27_samples_fit_exactly", 1, 44100, 1 << 27, 88200, 2, 1u << 28},
    {"largest_mono_that_fits", 1, 44100, (int64_t{1} << 31) - 19, 88200, 2, 4294967258u},
    {"first_mono_that_does_not_fit_is_clamped", 1, 44100, (int64_t{1} << 31) - 18, 88200, 2, 4294967259u},
    {"stereo_past_4_gib_is_clamped_not_wrapped", 2, 44100, int64_t{1} << 30, 176400, 4, 4294967259u},
    {"huge_64_bit_total_is_clamped", 255, 48000, INT64_MAX, 24480000, 510, 4294967259u},
    {"byte_rate_wraps_modulo_2_pow_32", 65535, 0xFFFFFFFFu, 1, 0xFFFE0002u, 0xFFFE, 131070},
};

class WavHeaderFields : public ::testing::TestWithParam<HeaderRow> {};

TEST_P(WavHeaderFields, HoldTheStreamsDescriptionAndPredictedSizes) {
    const HeaderRow& row = GetParam();
    const WavHeader h = MakeWavHeader(row.channels, row.rate, row.samplesPerChannel);
    SCOPED_TRACE(row.name);
    EXPECT_EQ(IdAt(h, 0), "RIFF");
    // The sum cannot wrap: for the clamped rows it is 4294967259 + 36 = 4294967295, the largest
    // 32-bit value.
    EXPECT_EQ(U32At(h, 4), row.dataBytes + 36u) << "chunk size";
    EXPECT_EQ(IdAt(h, 8), "WAVE");
    EXPECT_EQ(IdAt(h, 12), "fmt ");
    EXPECT_EQ(U32At(h, 16), 16u) << "format chunk size";
    EXPECT_EQ(U16At(h, 20), 1u) << "audio format";
    EXPECT_EQ(U16At(h, 22), row.channels) << "channels";
    EXPECT_EQ(U32At(h, 24), row.rate) << "sample rate";
    EXPECT_EQ(U32At(h, 28), row.byteRate) << "byte rate";
    EXPECT_EQ(U16At(h, 32), row.blockAlign) << "block align";
    EXPECT_EQ(U16At(h, 34), 16u) << "bits per sample";
    EXPECT_EQ(IdAt(h, 36), "data");
    EXPECT_EQ(U32At(h, 40), row.dataBytes) << "data size";
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(SonvexRows, WavHeaderFields, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<HeaderRow>& info) { return std::string(info.param.name); });

// Pins the byte order without the U32At and U16At helpers: the chunk size 4036 is C4 0F 00 00, and
// the byte rate 176400 (0x2B110) is 10 B1 02 00.
TEST(SonvexWavHeader, StereoHeaderByteForByte) {
    // 2 channels, 44100 Hz, 1000 samples per channel: 4000 data bytes.
    const uint8_t expected[44] = {
        'R', 'I', 'F', 'F', 0xC4, 0x0F, 0x00, 0x00, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
        0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1, 0x02, 0x00,
        0x04, 0x00, 0x10, 0x00, 'd', 'a', 't', 'a', 0xA0, 0x0F, 0x00, 0x00};
    const WavHeader h = MakeWavHeader(2, 44100, 1000);
    for (std::size_t i = 0; i < sizeof expected; ++i) EXPECT_EQ(h[i], expected[i]) << "byte " << i;
}

}  // namespace
