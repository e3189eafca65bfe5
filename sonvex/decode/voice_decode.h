// A voice decoded as the voice module serves it, in one place for the module
// and for qvdict doctor: the scratch file it goes into, the bounds a voice
// must keep, and the decode loop.
//
// A voice the module would refuse (not Ogg Vorbis, too many chained streams,
// too long) is not served: the game opens its own file instead.
#ifndef SONVEX_VOICE_DECODE_H
#define SONVEX_VOICE_DECODE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "wav_header.h"

namespace voice {

// The file a voice is decoded into, in the game's folder.
constexpr char kScratchFileName[] = "sonvex.wav";

// Streams chained in one voice file. libvorbisfile opens a chain with one
// level of recursion per link on the caller's stack, and keeps every link's
// codebooks in memory: a file of thousands of links overflows the game's
// stack. A voice holds one.
constexpr int kMaxLinks = 16;

// Decoded sound in one voice: 64 MiB of 16-bit PCM, 6 min 20 s of 44.1 kHz
// stereo. The game waits while a voice is decoded and written.
constexpr uint64_t kMaxPcmBytes = uint64_t{64} << 20;
static_assert(kMaxPcmBytes <= wav::kMaxDataBytes, "a WAV header must be able to state every voice served");

// Every read is given at least this much room per channel.
constexpr int kBlockBytesPerChannelShift = 11;

}  // namespace voice

// The bytes of an Ogg file.
class VoiceInput {
public:
    virtual ~VoiceInput() = default;
    // Up to `bytes` bytes; fewer at the end, 0 at the end or on an error.
    virtual std::size_t Read(void* out, std::size_t bytes) = 0;
    // whence as fseek's; false when the place cannot be reached.
    virtual bool Seek(int64_t offset, int whence) = 0;
    virtual int64_t Tell() = 0;
};

// An open C stream, read from where it stands; the caller closes it.
class FileVoiceInput : public VoiceInput {
public:
    explicit FileVoiceInput(std::FILE* file) : file_(file) {}
    std::size_t Read(void* out, std::size_t bytes) override;
    bool Seek(int64_t offset, int whence) override;
    int64_t Tell() override;

private:
    std::FILE* file_;
};

// Where the decoded PCM goes. The decoder reads straight into Room.
class PcmSink {
public:
    virtual ~PcmSink() = default;
    // Where the next bytes go and how many fit: at least one block (the
    // decoder's BlockBytes).
    virtual char* Room(std::size_t* bytes) = 0;
    // The decoder placed `bytes` bytes at Room; false stops decoding.
    virtual bool Added(std::size_t bytes) = 0;
};

// Why a voice is not served.
enum class VoiceRefusal {
    kNone,
    kNotOggVorbis,  // libvorbisfile does not open it (OpenError says why)
    kTooManyLinks,  // more than voice::kMaxLinks chained streams
    kTooLong,       // its stated length is more than voice::kMaxPcmBytes of PCM
};

enum class DecodeEnd {
    kWhole,        // to the end of the stream
    kError,        // libvorbisfile failed partway (DecodeError); what came before was delivered
    kTooLong,      // it decoded to more than voice::kMaxPcmBytes: not to be served
    kSinkStopped,  // the sink said stop
};

// One voice: the file's links counted without libvorbisfile, then opened by it
// unless there are too many. Everything it does is bounded by the limits above.
class VoiceDecoder {
public:
    explicit VoiceDecoder(VoiceInput& input);
    ~VoiceDecoder();
    VoiceDecoder(const VoiceDecoder&) = delete;
    VoiceDecoder& operator=(const VoiceDecoder&) = delete;

    VoiceRefusal Refusal() const { return refusal_; }
    int OpenError() const { return openError_; }
    // Chained streams counted, up to voice::kMaxLinks + 1.
    int Links() const { return links_; }
    // From the first stream's description; 0 when refused as not Ogg Vorbis.
    uint16_t Channels() const { return channels_; }
    uint32_t Rate() const { return rate_; }
    // Samples per channel as the stream states them; -1 when unknown.
    int64_t StatedFrames() const { return statedFrames_; }
    std::size_t BlockBytes() const { return std::size_t{channels_} << voice::kBlockBytesPerChannelShift; }

    // Decodes from the start into the sink (16-bit signed little-endian,
    // interleaved), stopping after voice::kMaxPcmBytes. Only when not refused.
    DecodeEnd Decode(PcmSink& sink);
    uint64_t DecodedBytes() const { return decodedBytes_; }
    long DecodeError() const { return decodeError_; }

private:
    struct Vorbis;
    std::unique_ptr<Vorbis> vorbis_;
    VoiceRefusal refusal_ = VoiceRefusal::kNone;
    int openError_ = 0;
    int links_ = 0;
    uint16_t channels_ = 0;
    uint32_t rate_ = 0;
    int64_t statedFrames_ = -1;
    uint64_t decodedBytes_ = 0;
    long decodeError_ = 0;
};

// Counts the places in the input that could begin a stream ("OggS", version 0,
// the beginning-of-stream flag) at any offset, those hidden inside other
// pages included, stopping once there are more than `limit`. Every chained
// stream libvorbisfile finds begins at one. Reads from the start.
int CountStreamStarts(VoiceInput& input, int limit);

#endif
