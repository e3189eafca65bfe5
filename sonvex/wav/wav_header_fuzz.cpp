// Arbitrary stream descriptions: the fixed fields never move, the chunk size
// is always the data size plus 36, and the data size is the true PCM size
// whenever that fits and the clamped maximum otherwise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "wav_header.h"

namespace {

void Require(bool holds) {
    if (!holds) std::abort();
}

uint32_t U32At(const WavHeader& h, std::size_t at) {
    return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 | uint32_t(h[at + 3]) << 24;
}
uint16_t U16At(const WavHeader& h, std::size_t at) { return uint16_t(h[at] | h[at + 1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    uint16_t channels = 0;
    uint32_t rate = 0;
    int64_t samples = 0;
    if (size < sizeof channels + sizeof rate + sizeof samples) return 0;
    std::memcpy(&channels, data, sizeof channels);
    std::memcpy(&rate, data + sizeof channels, sizeof rate);
    std::memcpy(&samples, data + sizeof channels + sizeof rate, sizeof samples);

    const WavHeader h = MakeWavHeader(channels, rate, samples);
    Require(std::memcmp(h.data(), "RIFF", 4) == 0 && std::memcmp(h.data() + 8, "WAVEfmt ", 8) == 0);
    Require(std::memcmp(h.data() + 36, "data", 4) == 0);
    Require(U32At(h, 16) == 16 && U16At(h, 20) == 1 && U16At(h, 34) == 16);
    Require(U16At(h, 22) == channels && U32At(h, 24) == rate);
    Require(U32At(h, 28) == uint32_t(uint64_t{rate} * channels * 2));
    Require(U16At(h, 32) == uint16_t(channels * 2));

    const uint32_t dataBytes = U32At(h, 40);
    Require(uint64_t{U32At(h, 4)} == uint64_t{dataBytes} + 36);
    // The true size in 128 bits, so that nothing wraps on the checking side.
    const unsigned __int128 truth = samples <= 0 ? 0 : (unsigned __int128)samples * channels * 2;
    const unsigned __int128 largest = UINT32_MAX - 36;
    Require(dataBytes == (truth > largest ? largest : truth));
    return 0;
}
