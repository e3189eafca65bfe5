// The RIFF/WAVE header in front of decoded 16-bit PCM. 44 bytes, numbers
// little-endian:
//
//   offset size field            value
//        0    4 chunk id         "RIFF"
//        4    4 chunk size       data size + 36 (the bytes after this field)
//        8    4 format           "WAVE"
//       12    4 sub-chunk id     "fmt "
//       16    4 sub-chunk size   16
//       20    2 audio format     1, integer PCM
//       22    2 channels         the stream's channel count
//       24    4 sample rate      in Hz
//       28    4 byte rate        sample rate * channels * 2, modulo 2^32
//       32    2 block align      channels * 2, modulo 2^16
//       34    2 bits per sample  16
//       36    4 sub-chunk id     "data"
//       40    4 data size        samples per channel * channels * 2
//
// The sizes count the samples that follow the header in the file.
// Where the true data size does not fit (from 2^31 - 18 samples over all
// channels on), both size fields are clamped: data size 2^32 - 37, chunk size
// 2^32 - 1, the largest pair that keeps chunk size = data size + 36.
#ifndef SONVEX_WAV_HEADER_H
#define SONVEX_WAV_HEADER_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace wav {

constexpr std::size_t kHeaderBytes = 44;
constexpr char kRiffId[] = "RIFF";
constexpr char kWaveFormat[] = "WAVE";
constexpr char kFormatId[] = "fmt ";
constexpr char kDataId[] = "data";
constexpr uint32_t kFormatChunkBytes = 16;
constexpr uint16_t kIntegerPcm = 1;
constexpr uint16_t kBitsPerSample = 16;
constexpr uint32_t kBytesPerSample = kBitsPerSample / 8;
// The chunk size counts the header after its own field, then the data.
constexpr uint32_t kChunkSizeOverData = kHeaderBytes - 8;
constexpr uint32_t kMaxDataBytes = UINT32_MAX - kChunkSizeOverData;

}  // namespace wav

using WavHeader = std::array<uint8_t, wav::kHeaderBytes>;

// samplesPerChannel: the frames of PCM that follow the header; a negative
// count counts as none.
WavHeader MakeWavHeader(uint16_t channels, uint32_t sampleRate, int64_t samplesPerChannel);

#endif
