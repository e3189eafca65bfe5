/*
 * Opens an Ogg Vorbis voice through libvorbisfile and decodes it to 16-bit PCM within fixed
 * limits. The constructor first scans the raw bytes for stream starts, so a file with too many
 * chained streams is refused before the library sees it. It then opens the file and checks the
 * stated length. Decode pulls PCM from the library into the sink and counts the bytes itself. The
 * library reads through the caller's input, which must outlive the decoder.
 */
#include "voice_decode.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace {

constexpr char kCapturePattern[] = "OggS";
constexpr std::size_t kCaptureBytes = 4;
// After the capture pattern: the stream structure version, then the header type flags.
constexpr std::size_t kPageStartBytes = kCaptureBytes + 2;
constexpr uint8_t kPageVersion = 0;
constexpr uint8_t kBeginningOfStream = 0x02;
// Small enough for any thread's stack: the module runs on the game's.
constexpr std::size_t kScanBlockBytes = 4096;

constexpr int kLittleEndian = 0;
constexpr int kSixteenBitWords = 2;
constexpr int kSigned = 1;

size_t ReadInput(void* out, size_t size, size_t count, void* input) {
    if (size == 0) return 0;
    return static_cast<VoiceInput*>(input)->Read(out, size * count) / size;
}

int SeekInput(void* input, ogg_int64_t offset, int whence) {
    return static_cast<VoiceInput*>(input)->Seek(offset, whence) ? 0 : -1;
}

// Where long is 32 bits, a position past LONG_MAX is reported as -1, an error, rather than cut to
// a wrong offset.
long TellInput(void* input) {
    const int64_t at = static_cast<VoiceInput*>(input)->Tell();
    return at <= LONG_MAX ? long(at) : -1;
}

}  // namespace

std::size_t FileVoiceInput::Read(void* out, std::size_t bytes) { return std::fread(out, 1, bytes, file_); }

bool FileVoiceInput::Seek(int64_t offset, int whence) {
#ifdef _WIN32
    return _fseeki64(file_, offset, whence) == 0;
#else
    return fseeko(file_, off_t(offset), whence) == 0;
#endif
}

int64_t FileVoiceInput::Tell() {
#ifdef _WIN32
    return _ftelli64(file_);
#else
    return ftello(file_);
#endif
}

int CountStreamStarts(VoiceInput& input, int limit) {
    if (!input.Seek(0, SEEK_SET)) return 0;
    // The last bytes of a block are kept in front of the next, so that a page
    // start across the boundary is seen once.
    constexpr std::size_t kCarry = kPageStartBytes - 1;
    unsigned char block[kCarry + kScanBlockBytes];
    std::size_t kept = 0;
    int starts = 0;
    for (;;) {
        const std::size_t got = input.Read(block + kept, kScanBlockBytes);
        if (got == 0) break;
        const std::size_t filled = kept + got;
        for (std::size_t at = 0; at + kPageStartBytes <= filled; ++at) {
            const auto* found = static_cast<unsigned char*>(std::memchr(block + at, kCapturePattern[0], filled - at));
            if (found == nullptr) break;
            // Continue from the hit; the loop's increment then resumes the search one byte after
            // it, so overlapping candidates are still tried.
            at = std::size_t(found - block);
            if (at + kPageStartBytes > filled) break;
            if (std::memcmp(found, kCapturePattern, kCaptureBytes) == 0 && found[kCaptureBytes] == kPageVersion &&
                (found[kCaptureBytes + 1] & kBeginningOfStream) != 0 && ++starts > limit) {
                return starts;
            }
        }
        // Five carried bytes cannot hold a whole six-byte page start, so none is counted twice.
        // One at offset 4093 is cut off by the first block's end at 4096; bytes 4091 to 4095 move
        // to the front and it is matched at index 2. A short read may leave fewer than five bytes
        // to keep.
        kept = std::min(filled, kCarry);
        std::memmove(block, block + filled - kept, kept);
    }
    return starts;
}

struct VoiceDecoder::Vorbis {
    OggVorbis_File file;
};

VoiceDecoder::VoiceDecoder(VoiceInput& input) {
    links_ = CountStreamStarts(input, voice::kMaxLinks);
    if (links_ > voice::kMaxLinks) {
        refusal_ = VoiceRefusal::kTooManyLinks;
        return;
    }
    vorbis_.reset(new (std::nothrow) Vorbis);
    if (!vorbis_ || !input.Seek(0, SEEK_SET)) {
        vorbis_.reset();
        refusal_ = VoiceRefusal::kNotOggVorbis;
        openError_ = OV_EFAULT;
        return;
    }
    // The null close callback leaves closing the input to the caller.
    const ov_callbacks callbacks = {ReadInput, SeekInput, nullptr, TellInput};
    openError_ = ov_open_callbacks(&input, &vorbis_->file, nullptr, 0, callbacks);
    const vorbis_info* info = openError_ >= 0 ? ov_info(&vorbis_->file, -1) : nullptr;
    if (info == nullptr || info->channels < 1) {
        // Only a successful open needs ov_clear here, as a failed one cleans up after itself.
        // Dropping vorbis_ below keeps the destructor from clearing it again.
        if (openError_ >= 0) {
            ov_clear(&vorbis_->file);
            openError_ = OV_EBADHEADER;
        }
        vorbis_.reset();
        refusal_ = VoiceRefusal::kNotOggVorbis;
        return;
    }
    channels_ = uint16_t(info->channels);
    rate_ = uint32_t(info->rate);
    const ogg_int64_t stated = ov_pcm_total(&vorbis_->file, -1);
    statedFrames_ = stated >= 0 ? int64_t(stated) : -1;
    const uint64_t frameBytes = uint64_t{channels_} * wav::kBytesPerSample;
    // Dividing the limit avoids overflow in frames times frame size: with four-byte frames,
    // 67108864 / 4 allows 16777216 frames. An unknown length passes here and is caught by the
    // running count in Decode.
    if (statedFrames_ > 0 && uint64_t(statedFrames_) > voice::kMaxPcmBytes / frameBytes) {
        refusal_ = VoiceRefusal::kTooLong;
    }
}

VoiceDecoder::~VoiceDecoder() {
    if (vorbis_) ov_clear(&vorbis_->file);
}

DecodeEnd VoiceDecoder::Decode(PcmSink& sink) {
    decodedBytes_ = 0;
    decodeError_ = 0;
    // A refused voice may have no vorbis_, so this returns before touching it or the sink.
    if (refusal_ != VoiceRefusal::kNone) return DecodeEnd::kSinkStopped;
    ov_time_seek(&vorbis_->file, 0.0);
    int section = 0;
    for (;;) {
        std::size_t room = 0;
        char* at = sink.Room(&room);
        const int ask = int(std::min<std::size_t>(room, INT_MAX));
        const long n = ov_read(&vorbis_->file, at, ask, kLittleEndian, kSixteenBitWords, kSigned, &section);
        if (n == 0) return DecodeEnd::kWhole;
        // Every negative result ends the decode, even OV_HOLE, after which libvorbisfile could
        // read on.
        if (n < 0) {
            decodeError_ = n;
            return DecodeEnd::kError;
        }
        decodedBytes_ += uint64_t(n);
        // Tested before Added, so the sink is never told of the chunk that crosses the limit,
        // though its bytes are already in Room.
        if (decodedBytes_ > voice::kMaxPcmBytes) return DecodeEnd::kTooLong;
        if (!sink.Added(std::size_t(n))) return DecodeEnd::kSinkStopped;
    }
}
