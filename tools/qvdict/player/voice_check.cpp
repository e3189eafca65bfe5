/*
 * Decodes a voice file from start to end without keeping the sound, and turns the outcome into
 * figures and a sentence for people. CheckVoice opens and closes the file; Check runs the decoder
 * over it, first asking whether it refuses the stream, then comparing the length decoded with the
 * length stated. Both fill one VoiceCheck, whose `problem` stays empty when the two lengths agree
 * and no error occurred.
 */
#include "voice_check.h"

#include <cstdio>
#include <vector>

#include "base/utf8_path.h"
#include "voice_decode.h"
#include "wav_header.h"

namespace qvdict::player {

namespace {

constexpr char kOwnFilePlays[] = "the game opens its own file in its place";

std::string Seconds(int64_t samples, long rate) {
    char text[32];
    // 66150 samples at 44100 Hz give "1.50 s". A rate of zero, as a stream that did not open may
    // leave, gives "0.00 s" instead of a division by zero.
    std::snprintf(text, sizeof text, "%.2f s", rate > 0 ? double(samples) / double(rate) : 0.0);
    return text;
}

// The bound in sound at this voice's format.
std::string LengthBound(int channels, long rate) {
    // A frame holds one sample for each channel, so the same number of bytes lasts half as long in
    // stereo as in mono. The shift by 20 turns bytes into MiB.
    const int64_t frames = int64_t(voice::kMaxPcmBytes / (uint64_t(channels) * wav::kBytesPerSample));
    return std::to_string(voice::kMaxPcmBytes >> 20) + " MiB of sound a voice may hold (" + Seconds(frames, rate) +
           " at " + std::to_string(rate) + " Hz, " + std::to_string(channels) +
           (channels == 1 ? " channel)" : " channels)");
}

// Counts what is decoded, a block at a time.
class CountingSink : public PcmSink {
public:
    explicit CountingSink(std::size_t blockBytes) : block_(blockBytes) {}
    char* Room(std::size_t* bytes) override {
        *bytes = block_.size();
        // The same block is handed out each time, so new sound overwrites the old and memory does
        // not grow with the voice. The total is taken from the decoder's DecodedBytes afterwards.
        return block_.data();
    }
    bool Added(std::size_t) override { return true; }

private:
    std::vector<char> block_;
};

void Check(VoiceInput& input, VoiceCheck* result) {
    VoiceDecoder decoder(input);
    // Copied before the refusal is looked at, because the message for a stream that is too long
    // needs these figures.
    result->channels = decoder.Channels();
    result->rate = long(decoder.Rate());
    result->samples = decoder.StatedFrames();
    switch (decoder.Refusal()) {
    case VoiceRefusal::kNone:
        break;
    case VoiceRefusal::kNotOggVorbis:
        result->problem = "not an Ogg Vorbis stream libvorbisfile opens (error " +
                          std::to_string(decoder.OpenError()) + "): " + kOwnFilePlays;
        return;
    case VoiceRefusal::kTooManyLinks:
        result->problem = "more than the " + std::to_string(voice::kMaxLinks) +
                          " chained streams a voice may hold: " + kOwnFilePlays;
        return;
    case VoiceRefusal::kTooLong:
        result->problem = "states " + Seconds(result->samples, result->rate) + ", more than the " +
                          LengthBound(result->channels, result->rate) + ": " + kOwnFilePlays;
        return;
    }
    result->opened = true;
    CountingSink sink(decoder.BlockBytes());
    const DecodeEnd end = decoder.Decode(sink);
    result->decoded = int64_t(decoder.DecodedBytes() / (uint64_t(result->channels) * wav::kBytesPerSample));
    // The stated length passed the earlier test, but the sound itself ran over the bound, so
    // `opened` is taken back. A decoding error or a differing length leaves it true, as the game
    // still plays what was decoded.
    if (end == DecodeEnd::kTooLong) {
        result->opened = false;
        result->problem = "decodes to more than the " + LengthBound(result->channels, result->rate) +
                          " (its header states " + Seconds(result->samples, result->rate) + "): " + kOwnFilePlays;
    } else if (end == DecodeEnd::kError) {
        result->problem = "decoding fails after " + Seconds(result->decoded, result->rate) + " of " +
                          Seconds(result->samples, result->rate) + " (error " + std::to_string(decoder.DecodeError()) +
                          "): the game shows an \"error\" box, then plays what came before";
    } else if (result->decoded != result->samples) {
        result->problem = "decodes to " + Seconds(result->decoded, result->rate) + ", its header states " +
                          Seconds(result->samples, result->rate) + ": the game plays the " +
                          Seconds(result->decoded, result->rate);
    }
}

}  // namespace

VoiceCheck CheckVoice(const std::filesystem::path& ogg) {
    VoiceCheck result;
    std::FILE* file = base::OpenForReading(ogg);
    if (file == nullptr) {
        result.problem = std::string("cannot be read: ") + kOwnFilePlays;
        return result;
    }
    FileVoiceInput input(file);
    // The decoder lives only inside Check, so it is gone before the file under it is closed.
    Check(input, &result);
    std::fclose(file);
    return result;
}

}  // namespace qvdict::player
