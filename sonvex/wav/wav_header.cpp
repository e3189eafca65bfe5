/*
 * Builds the 44 header bytes that go in front of 16-bit PCM. DataBytes first turns the sample
 * count into a size limited to the 32-bit field, then HeaderWriter emits the fields front to back
 * through one moving pointer, so the order of the calls is the layout.
 */
#include "wav_header.h"

#include <cstring>

namespace {

class HeaderWriter {
public:
    explicit HeaderWriter(WavHeader& header) : out_(header.data()) {}
    void Id(const char (&id)[5]) {
        std::memcpy(out_, id, 4);
        out_ += 4;
    }
    void U16(uint16_t value) {
        *out_++ = static_cast<uint8_t>(value);
        *out_++ = static_cast<uint8_t>(value >> 8);
    }
    // The low half goes first: 4036 (0x0FC4) becomes C4 0F 00 00 on a host of either byte order.
    void U32(uint32_t value) {
        U16(static_cast<uint16_t>(value));
        U16(static_cast<uint16_t>(value >> 16));
    }

private:
    uint8_t* out_;
};

uint32_t DataBytes(uint16_t channels, int64_t samplesPerChannel) {
    if (samplesPerChannel <= 0 || channels == 0) return 0;
    const uint64_t frameBytes = uint64_t{channels} * wav::kBytesPerSample;
    const uint64_t samples = static_cast<uint64_t>(samplesPerChannel);
    // Dividing avoids a product that could overflow 64 bits. In stereo a frame is 4 bytes, so
    // 1073741814 samples still fit and one more is clamped.
    if (samples > wav::kMaxDataBytes / frameBytes) return wav::kMaxDataBytes;
    return static_cast<uint32_t>(samples * frameBytes);
}

}  // namespace

WavHeader MakeWavHeader(uint16_t channels, uint32_t sampleRate, int64_t samplesPerChannel) {
    const uint32_t dataBytes = DataBytes(channels, samplesPerChannel);
    WavHeader header{};
    HeaderWriter out(header);
    out.Id(wav::kRiffId);
    out.U32(dataBytes + wav::kChunkSizeOverData);
    out.Id(wav::kWaveFormat);
    out.Id(wav::kFormatId);
    out.U32(wav::kFormatChunkBytes);
    out.U16(wav::kIntegerPcm);
    out.U16(channels);
    out.U32(sampleRate);
    out.U32(sampleRate * channels * wav::kBytesPerSample);
    out.U16(static_cast<uint16_t>(channels * wav::kBytesPerSample));
    out.U16(wav::kBitsPerSample);
    out.Id(wav::kDataId);
    out.U32(dataBytes);
    return header;
}
