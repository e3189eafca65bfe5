// Priming the journal's seen-line set from a large text_jp.txt, beside reading
// the same file line by line with the same reader (fgets and the priming
// buffer's size), natively. bench/qorvan_core_bench.cpp opens the journal
// inside Windows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "game_content.h"
#include "journal_core.h"

namespace {

namespace fs = std::filesystem;

// One journal file per size, written once and removed at exit.
class JournalFiles {
public:
    JournalFiles() : dir_(fs::temp_directory_path() / "qorvan-journal-bench") {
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
        SeenKeySet* keys = SeenKeySet::Create();
        PrimeSeenKeys(file, keys);
        state.PauseTiming();
        if (keys->Count() != records) {
            state.SkipWithError("the set missed records");
        }
        keys->~SeenKeySet();
        std::free(keys);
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

}  // namespace

BENCHMARK(BM_PrimeJournal)->Arg(50000)->Arg(200000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadJournalLines)->Arg(50000)->Arg(200000)->Arg(300000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
