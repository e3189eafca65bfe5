// A voice open beside decoding the same Ogg Vorbis file into memory with
// ov_read, in one run: what serving a voice through the scratch file costs on
// top of the decoding it cannot avoid. The voice is 10 seconds of stereo at
// 44100 Hz.
#include <windows.h>

#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <memory>
#include <string>

#include "game_folder.h"
#include "ogg_fixture.h"
#include "sonvex.h"

namespace {

constexpr int kChannels = 2;
constexpr long kRate = 44100;
constexpr long kSeconds = 10;
constexpr char kVoicePath[] = "voice\\a001.ogg";
constexpr int kBlockBytes = 4096;

// The game folder with the voice, made once for the whole run.
void PrepareVoice() {
    static std::unique_ptr<GameFolder> folder = [] {
        auto made = std::make_unique<GameFolder>("voice-bench");
        made->Write(kVoicePath, EncodeOgg(kChannels, kRate, kRate * kSeconds));
        return made;
    }();
}

void BM_VoiceOpen(benchmark::State& state) {
    PrepareVoice();
    for (auto _ : state) {
        HANDLE wav = oggmemdec(kVoicePath);
        if (wav == INVALID_HANDLE_VALUE) {
            state.SkipWithError("the voice did not open");
            return;
        }
        CloseHandle(wav);
    }
}

void BM_DecodeToMemory_OvRead(benchmark::State& state) {
    PrepareVoice();
    std::string pcm(std::size_t(kRate * kSeconds * kChannels * 2), '\0');
    for (auto _ : state) {
        OggVorbis_File file;
        if (ov_fopen(kVoicePath, &file) != 0) {
            state.SkipWithError("the voice did not open");
            return;
        }
        std::size_t at = 0;
        int section = 0;
        while (at < pcm.size()) {
            const int room = int(std::min<std::size_t>(kBlockBytes, pcm.size() - at));
            const long n = ov_read(&file, &pcm[at], room, 0, 2, 1, &section);  // little-endian, 16-bit, signed
            if (n <= 0) break;
            at += std::size_t(n);
        }
        ov_clear(&file);
        benchmark::DoNotOptimize(pcm.data());
    }
}

}  // namespace

BENCHMARK(BM_VoiceOpen)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DecodeToMemory_OvRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
