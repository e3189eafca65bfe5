// qvdict export and import of the generated 300,000-pair game folder, each
// beside qvdict build of the same folder in the same run: a team's round trip
// should cost about what building the image costs, in time and in memory.
// Each runs as the real program in a child process, so that its peak memory
// is its own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game_content.h"
#include "qvdict_child.h"
#include "scratch_path.h"

namespace {

namespace fs = std::filesystem;

// The generated folder with a PO and a CSV export of it beside; removed at exit.
class Folder {
public:
    Folder() : dir_(ScratchPath("qvdict-exchange-bench")) {
        fs::remove_all(dir_);
        RunInChild([this] {
            WriteGameContent([this](const std::string& relative, const std::string& bytes) {
                const fs::path path = dir_ / "game" / relative;
                fs::create_directories(path.parent_path());
                std::ofstream(path, std::ios::binary) << bytes;
            });
        }, "write the game folder");
        Export("po");
        Export("csv");
    }
    ~Folder() { fs::remove_all(dir_); }

    QvdictFigures Build() { return RunQvdict({"build", Game(), "-o", (dir_ / "image.bin").string()}); }
    QvdictFigures Export(const std::string& format) { return RunQvdict({"export", Game(), "-o", Exchanged(format)}); }
    // The export unchanged: every entry read, checked and compared, no file written.
    QvdictFigures Import(const std::string& format) { return RunQvdict({"import", Exchanged(format), Game()}); }

private:
    std::string Game() const { return (dir_ / "game").string(); }
    std::string Exchanged(const std::string& format) const { return (dir_ / ("game." + format)).string(); }

    fs::path dir_;
};

Folder& TheFolder() {
    static Folder folder;
    return folder;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Build, export and import of one format in turn, so that all three meet the
// same load of a shared machine: the medians of each round's export and
// import over its build (the aim: at most 1.5) in processor time, which the
// load changes least, and in wall time, which the folder's files read on
// every core shorten, and in peak memory, beside each one's own figures.
void ExchangeBesideBuild(benchmark::State& state, const std::string& format) {
    Folder& folder = TheFolder();
    std::vector<double> buildSeconds, exportSeconds, importSeconds, exportTimes, importTimes, exportWalls, importWalls;
    std::vector<double> buildPeak, exportPeak, importPeak, exportMemory, importMemory;
    for (auto _ : state) {
        const QvdictFigures build = folder.Build();
        const QvdictFigures exported = folder.Export(format);
        const QvdictFigures imported = folder.Import(format);
        state.SetIterationTime(build.seconds + exported.seconds + imported.seconds);
        buildSeconds.push_back(build.cpuSeconds);
        exportSeconds.push_back(exported.cpuSeconds);
        importSeconds.push_back(imported.cpuSeconds);
        exportTimes.push_back(exported.cpuSeconds / build.cpuSeconds);
        importTimes.push_back(imported.cpuSeconds / build.cpuSeconds);
        exportWalls.push_back(exported.seconds / build.seconds);
        importWalls.push_back(imported.seconds / build.seconds);
        buildPeak.push_back(build.peakMiB);
        exportPeak.push_back(exported.peakMiB);
        importPeak.push_back(imported.peakMiB);
        exportMemory.push_back(exported.peakMiB / build.peakMiB);
        importMemory.push_back(imported.peakMiB / build.peakMiB);
    }
    state.counters["pairs"] = kComparisonPairs + kOverridePairs;
    state.counters["build_cpu_s"] = Median(buildSeconds);
    state.counters["export_cpu_s"] = Median(exportSeconds);
    state.counters["import_cpu_s"] = Median(importSeconds);
    state.counters["export_per_build"] = Median(exportTimes);
    state.counters["import_per_build"] = Median(importTimes);
    state.counters["export_wall_per_build"] = Median(exportWalls);
    state.counters["import_wall_per_build"] = Median(importWalls);
    state.counters["build_MiB"] = Median(buildPeak);
    state.counters["export_MiB"] = Median(exportPeak);
    state.counters["import_MiB"] = Median(importPeak);
    state.counters["export_memory_per_build"] = Median(exportMemory);
    state.counters["import_memory_per_build"] = Median(importMemory);
}

void BM_PoBesideBuild(benchmark::State& state) { ExchangeBesideBuild(state, "po"); }
void BM_CsvBesideBuild(benchmark::State& state) { ExchangeBesideBuild(state, "csv"); }

}  // namespace

BENCHMARK(BM_PoBesideBuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CsvBesideBuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
