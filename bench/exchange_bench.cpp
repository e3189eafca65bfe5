// qvdict export and import of the generated 300,000-pair game folder, each
// beside qvdict build of the same folder in the same run: a team's round trip
// should cost about what building the image costs, in time and in memory.
// Each runs as the real program in a child process, so that its peak memory
// is its own.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game_content.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "exchange_bench: %s\n", what.c_str());
    std::exit(EXIT_FAILURE);
}

struct Figures {
    double seconds;     // wall time
    double cpuSeconds;  // user and system: what the load of a shared machine changes least
    double peakMiB;
};

// One run of qvdict with these arguments, its output thrown away; it must succeed.
Figures RunQvdict(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(QVDICT_BINARY)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(QVDICT_BINARY, argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) Fail("cannot run " QVDICT_BINARY);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Fail("qvdict " + args[0] + " ended with status " + std::to_string(status));
    }
    const auto time = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {seconds, time(usage.ru_utime) + time(usage.ru_stime), double(usage.ru_maxrss) / 1024.0};  // KiB on Linux
}

// The generated folder with a PO and a CSV export of it beside; removed at exit.
class Folder {
public:
    Folder() : dir_(fs::temp_directory_path() / "qvdict-exchange-bench") {
        fs::remove_all(dir_);
        // Written by a child: a forked process's peak memory starts at its
        // parent's, so the generated content must never live in this one.
        const pid_t writer = fork();
        if (writer == 0) {
            WriteGameContent([this](const std::string& relative, const std::string& bytes) {
                const fs::path path = dir_ / "game" / relative;
                fs::create_directories(path.parent_path());
                std::ofstream(path, std::ios::binary) << bytes;
            });
            _exit(0);
        }
        int status = 0;
        if (writer < 0 || waitpid(writer, &status, 0) != writer || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            Fail("cannot write the game folder");
        }
        Export("po");
        Export("csv");
    }
    ~Folder() { fs::remove_all(dir_); }

    Figures Build() { return RunQvdict({"build", Game(), "-o", (dir_ / "image.bin").string()}); }
    Figures Export(const std::string& format) { return RunQvdict({"export", Game(), "-o", Exchanged(format)}); }
    // The export unchanged: every entry read, checked and compared, no file written.
    Figures Import(const std::string& format) { return RunQvdict({"import", Exchanged(format), Game()}); }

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
// import over its build, in processor time (the aim: at most 1.5) and in
// peak memory, beside each one's own figures.
void ExchangeBesideBuild(benchmark::State& state, const std::string& format) {
    Folder& folder = TheFolder();
    std::vector<double> buildSeconds, exportSeconds, importSeconds, exportTimes, importTimes;
    std::vector<double> buildPeak, exportPeak, importPeak, exportMemory, importMemory;
    for (auto _ : state) {
        const Figures build = folder.Build();
        const Figures exported = folder.Export(format);
        const Figures imported = folder.Import(format);
        state.SetIterationTime(build.seconds + exported.seconds + imported.seconds);
        buildSeconds.push_back(build.cpuSeconds);
        exportSeconds.push_back(exported.cpuSeconds);
        importSeconds.push_back(imported.cpuSeconds);
        exportTimes.push_back(exported.cpuSeconds / build.cpuSeconds);
        importTimes.push_back(imported.cpuSeconds / build.cpuSeconds);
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
