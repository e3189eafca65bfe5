/*
 * Decodes an Ogg Vorbis stream held in memory to its end and compares the sample count with the
 * one the stream states. libvorbisfile reads through callbacks that share one MemoryFile cursor.
 * The first problem found ends the check with its text in the result, beside the figures gathered
 * until then.
 */
#include "voice_check.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The voice module's block: 2048 bytes per channel, 16-bit samples.
constexpr int kBlockBytesPerChannel = 2048;
constexpr int kSampleBytes = 2;
constexpr int kMaxChannels = 255;

// Borrows the bytes, which must outlive the decoder. The position stays between 0 and the size,
// and ReadMemory's subtraction relies on that.
struct MemoryFile {
    const std::vector<uint8_t>* bytes;
    std::size_t at;
};

size_t ReadMemory(void* out, size_t size, size_t count, void* source) {
    auto* file = static_cast<MemoryFile*>(source);
    if (size == 0) return 0;
    // Whole items only: with 18 bytes left, a request for 10 items of 4 bytes copies 4 items, 16
    // bytes. At the end this gives 0.
    const std::size_t n = std::min(size * count, file->bytes->size() - file->at) / size;
    std::memcpy(out, file->bytes->data() + file->at, n * size);
    file->at += n * size;
    return n;
}

int SeekMemory(void* source, ogg_int64_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(source);
    const ogg_int64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? ogg_int64_t(file->at)
                                                  : ogg_int64_t(file->bytes->size());
    // The position just past the last byte is allowed: libvorbisfile seeks there to learn the
    // length.
    if (base + offset < 0 || base + offset > ogg_int64_t(file->bytes->size())) return -1;
    file->at = std::size_t(base + offset);
    return 0;
}

long TellMemory(void* source) { return long(static_cast<MemoryFile*>(source)->at); }

std::string Seconds(int64_t samples, long rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", rate > 0 ? double(samples) / double(rate) : 0.0);
    return text;
}

}  // namespace

VoiceCheck CheckVoice(const std::vector<uint8_t>& ogg) {
    VoiceCheck result;
    MemoryFile file{&ogg, 0};
    // No close callback, because the vector belongs to the caller.
    const ov_callbacks callbacks = {ReadMemory, SeekMemory, nullptr, TellMemory};
    OggVorbis_File vorbis;
    const int opened = ov_open_callbacks(&file, &vorbis, nullptr, 0, callbacks);
    if (opened < 0) {
        result.problem = "not an Ogg Vorbis stream libvorbisfile opens (error " + std::to_string(opened) +
                         "): the game's voice is silent";
        return result;
    }
    result.opened = true;
    const vorbis_info* info = ov_info(&vorbis, -1);
    result.channels = info != nullptr ? info->channels : 0;
    result.rate = info != nullptr ? info->rate : 0;
    result.samples = ov_pcm_total(&vorbis, -1);
    if (result.channels < 1 || result.channels > kMaxChannels) {
        result.problem = std::to_string(result.channels) + " channels";
        ov_clear(&vorbis);
        return result;
    }
    // From the start, as the voice module decodes it.
    ov_time_seek(&vorbis, 0.0);
    // For stereo this is 4096 bytes, or 1024 samples per channel.
    std::vector<char> block(std::size_t(result.channels) * kBlockBytesPerChannel);
    const int64_t frameBytes = int64_t(result.channels) * kSampleBytes;
    int64_t bytes = 0;
    int section = 0;
    for (;;) {
        // Asks for little-endian, signed 16-bit samples. A call may return less than a full block,
        // so the bytes are summed and only 0 means the end.
        const long n = ov_read(&vorbis, block.data(), int(block.size()), 0, kSampleBytes, 1, &section);
        if (n == 0) break;
        // A gap in the data, which libvorbisfile could read past, also comes back negative and
        // ends the check here.
        if (n < 0) {
            result.decoded = bytes / frameBytes;
            result.problem = "decoding fails after " + Seconds(result.decoded, result.rate) + " of " +
                             Seconds(result.samples, result.rate) + " (error " + std::to_string(n) +
                             "): the game shows an \"error\" box";
            ov_clear(&vorbis);
            return result;
        }
        bytes += n;
    }
    // Bytes become samples per channel: in stereo a frame is 4 bytes, so 88200 bytes make 22050.
    result.decoded = bytes / frameBytes;
    if (result.decoded != result.samples) {
        result.problem = "decodes to " + Seconds(result.decoded, result.rate) + ", its header states " +
                         Seconds(result.samples, result.rate) + ": the game's WAV header is wrong";
    }
    ov_clear(&vorbis);
    return result;
}
