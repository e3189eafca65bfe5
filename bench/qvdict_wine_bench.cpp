// qvdict check and stats of the 200,000-pair folder beside qvdict build of
// it, as the Windows build runs them (under Wine on these machines): the
// commands are qvdict.exe's own code, each run in a process of its own that
// this program starts as itself, so that its peak memory is its own and
// Wine's start is not timed. Set beside build in wall and processor time.
#include <benchmark/benchmark.h>

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/qvdict.h"
#include "qvdict_bench_folder.h"
#include "scratch_path.h"

namespace {

namespace fs = std::filesystem;

// One run's wall time, processor time and peak working set. The child prints them as text and the
// parent reads them back into this.
struct Figures {
    double seconds, cpuSeconds, peakMiB;
};

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "qvdict_wine_bench: %s\n", what.c_str());
    std::exit(EXIT_FAILURE);
}

// Kernel and user time of this process so far. FILETIME counts units of 100 ns in two 32-bit
// halves, so a low half of 25,000,000 with a high half of 0 is 2.5 seconds.
double CpuSeconds() {
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    const auto seconds = [](const FILETIME& t) {
        return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// The child: one command, its output thrown away, its figures into a file.
int RunOne(const char* figuresFile, const std::vector<std::string>& args) {
    // With no buffer set, each character reaches overflow. Returning it unchanged reports success,
    // so the streams never go bad and the command still does all its formatting.
    struct Nothing : std::streambuf {
        int overflow(int c) override { return c; }
    } nothing;
    std::ostream out(&nothing), err(&nothing);
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    // Processor time is taken as a difference, which leaves out what the process spent on
    // starting. It is read outside the wall clock's two readings, so its own cost is not in the
    // wall time.
    const double cpuBefore = CpuSeconds();
    QueryPerformanceCounter(&start);
    const int status = qvdict::cli::RunQvdict(args, out, err);
    QueryPerformanceCounter(&end);
    const double cpu = CpuSeconds() - cpuBefore;
    PROCESS_MEMORY_COUNTERS memory{};
    // The peak covers the life of the process, its start included; unlike the times it has no
    // reading before the command to subtract.
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    std::FILE* file = std::fopen(figuresFile, "w");
    if (file == nullptr) return 100;
    // The command's status travels in the file, and the exit code tells only whether the file was
    // written. The order of the four fields must match the fscanf in RunQvdict.
    std::fprintf(file, "%d %.6f %.6f %.3f\n", status, double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart),
                 cpu, double(memory.PeakWorkingSetSize) / (1024.0 * 1024.0));
    std::fclose(file);
    return 0;
}

// Keeps a path with spaces one argument. The argument itself must hold no quote and not end in a
// backslash, which would escape the closing quote.
std::string Quoted(const std::string& arg) { return "\"" + arg + "\""; }

// This program again, as the child running args.
Figures RunQvdict(const std::vector<std::string>& args) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string figures = (ScratchPath("qvdict-wine-bench-figures")).string();
    std::string line = Quoted(self) + " --one " + Quoted(figures);
    for (const std::string& arg : args) line += " " + Quoted(arg);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // With no application name given, Windows takes the program from the first quoted part of the
    // line.
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        Fail("cannot start " + line);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Stays -1 if no figures can be read, so the message below then shows a status the command did
    // not return.
    int status = -1;
    Figures result{0, 0, 0};
    std::FILE* file = std::fopen(figures.c_str(), "r");
    const bool read = file != nullptr && std::fscanf(file, "%d %lf %lf %lf", &status, &result.seconds,
                                                      &result.cpuSeconds, &result.peakMiB) == 4;
    if (file != nullptr) std::fclose(file);
    // Removed after each run, so that a later child that writes nothing cannot be credited with
    // these figures.
    std::remove(figures.c_str());
    if (code != 0 || !read || status != 0) Fail("qvdict " + args[0] + " ended with status " + std::to_string(status));
    return result;
}

class Folder {
public:
    Folder() : dir_(ScratchPath("qvdict-wine-bench")) {
        fs::remove_all(dir_);
        std::string why;
        if (!WriteQvdictBenchFolder(dir_, false, &why)) Fail(why);
    }
    ~Folder() { fs::remove_all(dir_); }
    std::string Dir() const { return dir_.string(); }

private:
    fs::path dir_;
};

// Built on first use, hence in the parent only: a child started with --one returns from main
// before any benchmark asks for it.
Folder& TheFolder() {
    static Folder folder;
    return folder;
}

Figures g_build{0, 0, 0};

// Reports the child's own wall time as the iteration's, so starting the process is not counted.
// Times are averaged over the iterations, while the peak is the highest of them. A run that is not
// build gets its ratios only if build has already filled g_build; with build filtered out they are
// absent.
void Measure(benchmark::State& state, const std::vector<std::string>& args, bool isBuild) {
    Figures mean{0, 0, 0};
    for (auto _ : state) {
        const Figures figures = RunQvdict(args);
        state.SetIterationTime(figures.seconds);
        mean.seconds += figures.seconds;
        mean.cpuSeconds += figures.cpuSeconds;
        mean.peakMiB = std::max(mean.peakMiB, figures.peakMiB);
    }
    mean.seconds /= double(state.iterations());
    mean.cpuSeconds /= double(state.iterations());
    state.counters["peak_MiB"] = mean.peakMiB;
    if (isBuild) {
        g_build = mean;
    } else if (g_build.seconds > 0) {
        state.counters["time_x_build"] = mean.seconds / g_build.seconds;
        state.counters["cpu_x_build"] = mean.cpuSeconds / g_build.cpuSeconds;
        state.counters["memory_x_build"] = mean.peakMiB / g_build.peakMiB;
    }
}

void BM_Build(benchmark::State& state) {
    Measure(state, {"build", TheFolder().Dir(), "-o", TheFolder().Dir() + "\\bench_build.bin"}, true);
}
void BM_Check(benchmark::State& state) { Measure(state, {"check", TheFolder().Dir()}, false); }
void BM_Stats(benchmark::State& state) { Measure(state, {"stats", TheFolder().Dir()}, false); }

// Build first: the others are measured against it.
BENCHMARK(BM_Build)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Check)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Stats)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// The child's arguments are handled before the benchmark library sees them. For "--one FIGURES
// check DIR", RunOne gets FIGURES and the list {check, DIR}.
int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--one") {
        return RunOne(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
