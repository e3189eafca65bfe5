// Priming the journal's seen-line set from a large text_jp.txt, beside reading
// the same file line by line with the same reader (fgets and the priming
// buffer's size), natively: apart, and in turn round by round. bench/qorvan_core_bench.cpp opens the journal
// inside Windows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "game_content.h"
#include "journal_core.h"
#include "scratch_path.h"

namespace {

namespace fs = std::filesystem;

// One journal file per size, written once and removed at exit.
class JournalFiles {
public:
    JournalFiles() : dir_(ScratchPath("qorvan-journal-bench")) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~JournalFiles() { fs::remove_all(dir_); }

    const std::string& PathFor(int records) {
        auto found = paths_.find(records);
        if (found != paths_.end()) return found->second;
        const std::string path = (dir_ / ("text_jp_" + std::to_string(records) + ".txt")).string();
        std::ofstream(path, std::ios::binary) << JournalContent(records);
        return paths_[records] = path;
    }

private:
    fs::path dir_;
    std::map<int, std::string> paths_;
};

JournalFiles& Files() {
    static JournalFiles files;
    return files;
}

std::FILE* OpenOrFail(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "journal_bench: cannot open %s\n", path.c_str());
        std::exit(EXIT_FAILURE);
    }
    return file;
}

void BM_PrimeJournal(benchmark::State& state) {
    const int records = int(state.range(0));
    const std::string& path = Files().PathFor(records);
    for (auto _ : state) {
        std::FILE* file = OpenOrFail(path);
        SeenKeySetPtr keys = SeenKeySet::Create();
        PrimeSeenKeys(file, keys.get());
        state.PauseTiming();
        if (keys->Count() != records) {
            state.SkipWithError("the set missed records");
        }
        keys.reset();
        std::fclose(file);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * records);
}

// The floor: the same lines through the same reader, and nothing done with them.
void BM_ReadJournalLines(benchmark::State& state) {
    const int records = int(state.range(0));
    const std::string& path = Files().PathFor(records);
    for (auto _ : state) {
        std::FILE* file = OpenOrFail(path);
        char line[kJournalPrimeLineBytes];
        int64_t lines = 0;
        while (std::fgets(line, sizeof line, file) != nullptr) ++lines;
        benchmark::DoNotOptimize(lines);
        state.PauseTiming();
        std::fclose(file);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * records);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Reading and priming in turn, each timed in processor time, so that both meet
// the same load of a shared machine: the median of each round's priming over
// its reading.
void BM_PrimeBesideReading(benchmark::State& state) {
    const int records = int(state.range(0));
    const std::string& path = Files().PathFor(records);
    std::vector<double> ratios;
    char line[kJournalPrimeLineBytes];
    for (auto _ : state) {
        std::FILE* file = OpenOrFail(path);
        const std::clock_t start = std::clock();
        int64_t lines = 0;
        while (std::fgets(line, sizeof line, file) != nullptr) ++lines;
        const std::clock_t read = std::clock();
        std::fclose(file);
        benchmark::DoNotOptimize(lines);

        file = OpenOrFail(path);
        const std::clock_t primeStart = std::clock();
        SeenKeySetPtr keys = SeenKeySet::Create();
        PrimeSeenKeys(file, keys.get());
        const std::clock_t primed = std::clock();
        if (keys->Count() != records) state.SkipWithError("the set missed records");
        keys.reset();
        std::fclose(file);
        ratios.push_back(double(primed - primeStart) / double(read - start));
    }
    state.counters["prime_per_read"] = Median(ratios);
}

}  // namespace

BENCHMARK(BM_PrimeJournal)->Arg(50000)->Arg(200000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadJournalLines)->Arg(50000)->Arg(200000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrimeBesideReading)->Arg(300000)->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
