// qvdict export and import of the generated 300,000-pair game folder, each
// beside qvdict build of the same folder in the same run: a team's round trip
// should cost about what building the image costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game_content.h"
#include "qvdict.h"

namespace {

namespace fs = std::filesystem;

// The generated folder with an export of it beside; removed at exit.
class Folder {
public:
    Folder() : dir_(fs::temp_directory_path() / "qvdict-exchange-bench") {
        fs::remove_all(dir_);
        WriteGameContent([this](const std::string& relative, const std::string& bytes) {
            const fs::path path = dir_ / "game" / relative;
            fs::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << bytes;
        });
        if (Export() != kExitClean) Fail("export");
    }
    ~Folder() { fs::remove_all(dir_); }

    int Build() { return Quietly([&](std::ostream& out, std::ostream& err) {
        return BuildCommand(Game(), (dir_ / "image.bin").string(), out, err);
    }); }
    int Export() { return Quietly([&](std::ostream& out, std::ostream& err) {
        return ExportCommand(Game(), Po(), nullptr, out, err);
    }); }
    // The export unchanged: every entry read, checked and compared, no file written.
    int Import() { return Quietly([&](std::ostream& out, std::ostream& err) {
        return ImportCommand(Po(), Game(), nullptr, nullptr, out, err);
    }); }

private:
    template <typename Command>
    int Quietly(Command command) {
        std::ostringstream out, err;
        const int code = command(out, err);
        if (code != kExitClean) Fail(err.str());
        return code;
    }
    [[noreturn]] static void Fail(const std::string& what) {
        std::fprintf(stderr, "exchange_bench: %s\n", what.c_str());
        std::exit(EXIT_FAILURE);
    }
    std::string Game() const { return (dir_ / "game").string(); }
    std::string Po() const { return (dir_ / "game.po").string(); }

    fs::path dir_;
};

Folder& TheFolder() {
    static Folder folder;
    return folder;
}

void BM_Build(benchmark::State& state) {
    for (auto _ : state) TheFolder().Build();
}
void BM_ExportPo(benchmark::State& state) {
    for (auto _ : state) TheFolder().Export();
}
void BM_ImportUnchangedPo(benchmark::State& state) {
    for (auto _ : state) TheFolder().Import();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Build, export and import in turn, each in processor time, so that all three
// meet the same load of a shared machine: the medians of each round's export
// and import over its build (the aim: at most 1.5).
void BM_ExchangeBesideBuild(benchmark::State& state) {
    Folder& folder = TheFolder();
    std::vector<double> exportRatios, importRatios;
    for (auto _ : state) {
        const std::clock_t start = std::clock();
        folder.Build();
        const std::clock_t built = std::clock();
        folder.Export();
        const std::clock_t exported = std::clock();
        folder.Import();
        const std::clock_t imported = std::clock();
        const double build = double(built - start);
        exportRatios.push_back(double(exported - built) / build);
        importRatios.push_back(double(imported - exported) / build);
    }
    state.counters["pairs"] = kComparisonPairs + kOverridePairs;
    state.counters["export_per_build"] = Median(exportRatios);
    state.counters["import_per_build"] = Median(importRatios);
}

}  // namespace

BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportPo)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportUnchangedPo)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExchangeBesideBuild)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
