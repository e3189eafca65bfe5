// A voice open beside decoding the same Ogg Vorbis file into memory with
// ov_read, in one run: what serving a voice through a scratch file costs on
// top of the decoding it cannot avoid. The voice is 10 seconds of stereo at
// 44100 Hz, opened as the game opens it: CreateFileA's replacement, reading an
// existing file. Each figure is given as the median and the fastest of its
// repetitions: on a machine shared with other work, the fastest is the one
// least disturbed. Last, the two in turn and the median of their ratios.
#include <windows.h>

#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game_folder.h"
#include "ogg_fixture.h"
#include "sonvex.h"

namespace {

constexpr int kChannels = 2;
constexpr long kRate = 44100;
constexpr long kSeconds = 10;
constexpr char kVoicePath[] = "voice\\a001.wav";
constexpr char kOggPath[] = "voice\\a001.ogg";
constexpr int kBlockBytes = 4096;
constexpr int kRepetitions = 7;
constexpr int kPairs = 41;

// The game folder with the voice, made once for the whole run.
void PrepareVoice() {
    static std::unique_ptr<GameFolder> folder = [] {
        auto made = std::make_unique<GameFolder>("voice-bench");
        made->Write(kOggPath, EncodeOgg(kChannels, kRate, kRate * kSeconds));
        return made;
    }();
}

// The voice opened as the game opens it and closed again; false if it did not open.
bool OpenVoice() {
    HANDLE wav = myCreateFileA(kVoicePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (wav == INVALID_HANDLE_VALUE) return false;
    CloseHandle(wav);
    return true;
}

// The reference: the same file decoded into pcm, which holds all of it.
bool DecodeToMemory(std::string& pcm) {
    OggVorbis_File file;
    if (ov_fopen(kOggPath, &file) != 0) return false;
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
    return true;
}

std::string PcmRoom() { return std::string(std::size_t(kRate * kSeconds * kChannels * 2), '\0'); }

void BM_VoiceOpen(benchmark::State& state) {
    PrepareVoice();
    for (auto _ : state) {
        if (!OpenVoice()) {
            state.SkipWithError("the voice did not open");
            return;
        }
    }
}

void BM_DecodeToMemory_OvRead(benchmark::State& state) {
    PrepareVoice();
    std::string pcm = PcmRoom();
    for (auto _ : state) {
        if (!DecodeToMemory(pcm)) {
            state.SkipWithError("the voice did not open");
            return;
        }
    }
}

double Seconds() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return double(f.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) / frequency;
}

// The two in turn, each voice open timed beside a decode into memory right
// before or after it: both halves of a pair meet the same load on the
// machine. Reported: the median of the pairs' ratios.
void BM_VoiceOpenOverDecodeToMemory(benchmark::State& state) {
    PrepareVoice();
    std::string pcm = PcmRoom();
    std::vector<double> ratios;
    bool openFirst = true;
    for (auto _ : state) {
        const double start = Seconds();
        bool ok = openFirst ? OpenVoice() : DecodeToMemory(pcm);
        const double middle = Seconds();
        ok = ok && (openFirst ? DecodeToMemory(pcm) : OpenVoice());
        const double end = Seconds();
        if (!ok) {
            state.SkipWithError("the voice did not open");
            return;
        }
        const double open = openFirst ? middle - start : end - middle;
        const double decode = openFirst ? end - middle : middle - start;
        ratios.push_back(open / decode);
        openFirst = !openFirst;
    }
    std::nth_element(ratios.begin(), ratios.begin() + long(ratios.size() / 2), ratios.end());
    state.counters["open_over_decode"] = ratios[ratios.size() / 2];
}

double Fastest(const std::vector<double>& runs) { return *std::min_element(runs.begin(), runs.end()); }

void Repeated(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)
        ->MinTime(1.0)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("fastest", Fastest);
}

}  // namespace

BENCHMARK(BM_VoiceOpen)->Apply(Repeated);
BENCHMARK(BM_DecodeToMemory_OvRead)->Apply(Repeated);
BENCHMARK(BM_VoiceOpenOverDecodeToMemory)->Unit(benchmark::kMillisecond)->Iterations(kPairs);

BENCHMARK_MAIN();
