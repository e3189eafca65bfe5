// A voice decoded as the module and doctor decode it: the bounds on chained
// streams and on length, with voices made here.
#include "voice_decode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ogg_voice.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A vector of bytes read as if it were a file. It keeps a reference, so the vector must outlive
// the input and whatever decoder reads from it.
class MemoryInput : public VoiceInput {
public:
    explicit MemoryInput(const Bytes& bytes) : bytes_(bytes) {}
    std::size_t Read(void* out, std::size_t n) override {
        // Seek keeps at_ within the size, so the subtraction cannot wrap; at the end n becomes 0
        // and the reader sees a read of nothing.
        n = std::min(n, bytes_.size() - at_);
        // An empty vector may give a null data(), which memcpy must not get even for 0 bytes.
        if (n > 0) std::memcpy(out, bytes_.data() + at_, n);
        at_ += n;
        return n;
    }
    bool Seek(int64_t offset, int whence) override {
        // A whence other than SEEK_SET and SEEK_CUR counts from the end.
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(at_) : int64_t(bytes_.size());
        // The position just past the last byte is allowed, as in a file. A refused seek leaves the
        // position where it was.
        if (base + offset < 0 || base + offset > int64_t(bytes_.size())) return false;
        at_ = std::size_t(base + offset);
        return true;
    }
    int64_t Tell() override { return int64_t(at_); }

private:
    const Bytes& bytes_;
    std::size_t at_ = 0;
};

// Counts what it is given, a block at a time.
class CountingSink : public PcmSink {
public:
    // With the default stopAfter no real voice reaches the stop, so the decoder alone decides how
    // the decode ends.
    CountingSink(std::size_t blockBytes, uint64_t stopAfter = UINT64_MAX) : block_(blockBytes), stopAfter_(stopAfter) {}
    // The same block is handed out from its start each time, so new samples overwrite the last
    // ones: a long voice is counted without being kept.
    char* Room(std::size_t* bytes) override {
        *bytes = block_.size();
        return block_.data();
    }
    // Returns false from the block that brings the total to stopAfter_; that block is still
    // counted.
    bool Added(std::size_t bytes) override {
        total += bytes;
        return total < stopAfter_;
    }
    uint64_t total = 0;

private:
    std::vector<char> block_;
    uint64_t stopAfter_;
};

// Encoded on first use and kept for the whole run, so the chain rows reuse it and a MemoryInput
// may hold the reference. It is half a second: 11025 frames at 22050 a second.
const Bytes& Mono() {
    static const Bytes voice = EncodeTestVoice(1, 22050, 11025);
    return voice;
}

const char* RefusalName(VoiceRefusal refusal) {
    switch (refusal) {
    case VoiceRefusal::kNone: return "none";
    case VoiceRefusal::kNotOggVorbis: return "not Ogg Vorbis";
    case VoiceRefusal::kTooManyLinks: return "too many links";
    case VoiceRefusal::kTooLong: return "too long";
    }
    return "?";
}

const char* EndName(DecodeEnd end) {
    switch (end) {
    case DecodeEnd::kWhole: return "whole";
    case DecodeEnd::kError: return "error";
    case DecodeEnd::kTooLong: return "too long";
    case DecodeEnd::kSinkStopped: return "sink stopped";
    }
    return "?";
}

// A 16-bit mono frame is 2 bytes, so this is the first length past the bound: a bound of 1000
// bytes would give 501 frames, or 1002 bytes.
constexpr int64_t kOverLimitFrames = int64_t(voice::kMaxPcmBytes / 2) + 1;  // mono

struct VoiceRow {
    const char* name;
    // A function rather than the bytes, so that each voice is built when its row runs and freed
    // after it. The lambdas convert to this pointer because they capture nothing.
    Bytes (*make)();
    VoiceRefusal refusal;
    int links;  // counted, up to the limit and one
    int channels;
    // -1 goes with 0 channels in the rows where nothing is stated. A voice refused as too long
    // still states its real length.
    int64_t statedFrames;
    DecodeEnd end;  // when not refused
};

// Both bounds are tried at the last value accepted and the first refused. A chain of 5000 expects
// the same count as one link too many, since counting ends there. The six bytes of
// "capture_pattern_only" are enough to count as a start but not to open, hence 1 link and a
// refusal.
const VoiceRow kVoiceRows[] = {
    {"mono", [] { return Mono(); }, VoiceRefusal::kNone, 1, 1, 11025, DecodeEnd::kWhole},
    {"stereo", [] { return EncodeTestVoice(2, 44100, 44100); }, VoiceRefusal::kNone, 1, 2, 44100, DecodeEnd::kWhole},
    {"chain_at_the_limit", [] { return ChainLinks(Mono(), voice::kMaxLinks); }, VoiceRefusal::kNone, voice::kMaxLinks, 1,
     11025 * voice::kMaxLinks, DecodeEnd::kWhole},
    {"chain_over_the_limit", [] { return ChainLinks(Mono(), voice::kMaxLinks + 1); }, VoiceRefusal::kTooManyLinks,
     voice::kMaxLinks + 1, 0, -1, DecodeEnd::kWhole},
    {"chain_of_thousands", [] { return ChainLinks(Mono(), 5000); }, VoiceRefusal::kTooManyLinks, voice::kMaxLinks + 1, 0,
     -1, DecodeEnd::kWhole},
    {"silence_of_a_second", [] { return SilentVoice(1, 8000, 8000); }, VoiceRefusal::kNone, 1, 1, 8000, DecodeEnd::kWhole},
    {"silence_at_the_limit", [] { return SilentVoice(1, 8000, kOverLimitFrames - 1); }, VoiceRefusal::kNone, 1, 1,
     kOverLimitFrames - 1, DecodeEnd::kWhole},
    {"silence_over_the_limit", [] { return SilentVoice(1, 8000, kOverLimitFrames); }, VoiceRefusal::kTooLong, 1, 1,
     kOverLimitFrames, DecodeEnd::kWhole},
    {"silence_of_an_hour_in_stereo", [] { return SilentVoice(2, 44100, int64_t{44100} * 3600); }, VoiceRefusal::kTooLong,
     1, 2, int64_t{44100} * 3600, DecodeEnd::kWhole},
    {"damaged_in_the_middle", [] { return DamageMiddlePage(EncodeTestVoice(2, 44100, 220500)); }, VoiceRefusal::kNone, 1,
     2, 220500, DecodeEnd::kError},
    {"not_ogg", [] { return Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}; }, VoiceRefusal::kNotOggVorbis, 0,
     0, -1, DecodeEnd::kWhole},
    {"capture_pattern_only", [] { return Bytes{'O', 'g', 'g', 'S', 0, 2}; }, VoiceRefusal::kNotOggVorbis, 1, 0, -1,
     DecodeEnd::kWhole},
};

TEST(SonvexVoiceDecode, RefusesWhatTheModuleMustNotServeAndDecodesTheRest) {
    for (const VoiceRow& row : kVoiceRows) {
        const Bytes bytes = row.make();
        MemoryInput input(bytes);
        VoiceDecoder decoder(input);
        EXPECT_EQ(decoder.Refusal(), row.refusal)
            << row.name << ": refused as " << RefusalName(decoder.Refusal()) << ", error " << decoder.OpenError();
        EXPECT_EQ(decoder.Links(), row.links) << row.name;
        EXPECT_EQ(decoder.Channels(), row.channels) << row.name;
        EXPECT_EQ(decoder.StatedFrames(), row.statedFrames) << row.name;
        if (row.refusal == VoiceRefusal::kNotOggVorbis) {
            EXPECT_LT(decoder.OpenError(), 0) << row.name;
        }
        // A mismatch was already reported above. Decoding needs an accepted voice, and a row that
        // expects a refusal has no meaningful end to compare.
        if (decoder.Refusal() != VoiceRefusal::kNone || row.refusal != VoiceRefusal::kNone) continue;
        CountingSink sink(decoder.BlockBytes());
        const DecodeEnd end = decoder.Decode(sink);
        EXPECT_EQ(end, row.end) << row.name << ": ended " << EndName(end) << ", error " << decoder.DecodeError();
        EXPECT_EQ(sink.total, decoder.DecodedBytes()) << row.name;
        // Two bytes a sample: the stereo row gives 44100 * 2 * 2 = 176400.
        const uint64_t stated = uint64_t(row.statedFrames) * uint64_t(row.channels) * 2;
        if (row.end == DecodeEnd::kWhole) {
            EXPECT_EQ(decoder.DecodedBytes(), stated) << row.name;
        } else {
            // Damage must cost some of the PCM and leave a negative error: fewer than 220500 * 2 *
            // 2 = 882000 bytes for the damaged row.
            EXPECT_LT(decoder.DecodedBytes(), stated) << row.name;
            EXPECT_LT(decoder.DecodeError(), 0) << row.name;
        }
    }
}

TEST(SonvexVoiceDecode, ASinkThatStopsEndsTheDecode) {
    MemoryInput input(Mono());
    VoiceDecoder decoder(input);
    ASSERT_EQ(decoder.Refusal(), VoiceRefusal::kNone);
    // A stop after 1 byte makes the first block with data the last.
    CountingSink sink(decoder.BlockBytes(), 1);
    EXPECT_EQ(decoder.Decode(sink), DecodeEnd::kSinkStopped);
    EXPECT_GT(sink.total, 0u);
    // The whole voice is 22050 bytes, so a smaller total shows that the decoder heeded the sink
    // instead of running on.
    EXPECT_LT(sink.total, uint64_t(11025 * 2));
}

// Every place a stream could begin is counted, wherever it lies.
struct StartsRow {
    const char* name;
    std::string bytes;
    int limit;
    int counted;
};

// The first six bytes of an Ogg page: the capture pattern, the version and the header flags, where
// the bit of value 2 marks the beginning of a stream.
std::string Start(uint8_t flags = 2, uint8_t version = 0) {
    return std::string("OggS") + char(version) + char(flags);
}

// Flags 0x03 hold the bit of value 2 and count; 0x04 does not. 4093 bytes of filler put a start
// across offset 4096, and 4090 make one end exactly there. In "after_capture_letters" the first
// "OggS" is followed by 'O' where the version belongs, so only the second counts. A hundred starts
// with a limit of 16 give 17: the count stops one past the limit.
const StartsRow kStartsRows[] = {
    {"empty", "", 16, 0},
    {"one", Start(), 16, 1},
    {"continued_page_with_the_flag", Start(0x03), 16, 1},
    {"not_a_beginning", Start(0x00) + Start(0x04), 16, 0},
    {"other_version", Start(2, 1), 16, 0},
    {"cut_short", std::string("OggS") + char(0), 16, 0},
    {"hidden_in_a_body", std::string(100, 'x') + Start() + std::string(100, 'y') + Start(), 16, 2},
    {"across_a_block_boundary", std::string(4093, 'x') + Start() + std::string(10, 'y'), 16, 1},
    {"at_the_very_end_of_a_block", std::string(4090, 'x') + Start(), 16, 1},
    {"after_capture_letters", "OOggSOggS" + std::string(1, '\0') + char(2), 16, 1},
    {"stops_past_the_limit", [] {
         std::string s;
         for (int i = 0; i < 100; ++i) s += Start();
         return s;
     }(), 16, 17},
};

TEST(SonvexVoiceDecode, CountsEveryPlaceAStreamCouldBegin) {
    for (const StartsRow& row : kStartsRows) {
        const Bytes bytes(row.bytes.begin(), row.bytes.end());
        MemoryInput input(bytes);
        EXPECT_EQ(CountStreamStarts(input, row.limit), row.counted) << row.name;
    }
}

}  // namespace
