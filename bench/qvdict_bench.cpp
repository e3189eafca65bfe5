// The translators' edit-check loop: qvdict check and stats of a game folder
// of 200,000 pairs in 20 files with a 100,000-record journal, each beside
// qvdict build of the same folder in the same run, and beside GNU gettext's
// msgfmt --check of the same pairs exported as a PO, a checker from outside
// the project for scale; and todo --suggest of the
// whole generated folder (300,000 pairs) with the same journal, beside build
// of that folder. Each runs as the real program in a child process, so that
// its peak memory is its own; each is set beside build in wall time and in
// processor time, which the load of a shared machine changes least.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dictionary_files.h"
#include "journal_core.h"
#include "qvdict_child.h"
#include "qvdict_bench_folder.h"
#include "scratch_path.h"

namespace {

namespace fs = std::filesystem;

// The generated game folder, whole or with its ordinary pairs laid out
// again (qvdict_bench_folder.h). Removed at exit.
class Folder {
public:
    explicit Folder(bool whole) : dir_(ScratchPath(whole ? "qvdict-bench-whole" : "qvdict-bench")) {
        fs::remove_all(dir_);
        RunInChild(
            [this, whole] {
                std::string why;
                if (!WriteQvdictBenchFolder(dir_, whole, &why)) Fail(why);
            },
            "write the game folder");
    }
    ~Folder() { fs::remove_all(dir_); }
    std::string Dir() const { return dir_.string(); }

private:
    fs::path dir_;
};

Folder& TheFolder() {
    static Folder folder(false);
    return folder;
}

Folder& WholeFolder() {
    static Folder folder(true);
    return folder;
}

QvdictFigures g_build{0, 0, 0}, g_wholeBuild{0, 0, 0};

// build: the figures of build to fill (isBuild) or to compare with.
void Measure(benchmark::State& state, const std::vector<std::string>& args, int expectedStatus, bool isBuild,
             QvdictFigures* build = &g_build, const std::string& program = "") {
    QvdictFigures worst{0, 0, 0};
    double total = 0, cpuTotal = 0;
    for (auto _ : state) {
        const QvdictFigures figures =
            program.empty() ? RunQvdict(args, expectedStatus) : RunProgram(program, args, expectedStatus);
        state.SetIterationTime(figures.seconds);
        total += figures.seconds;
        cpuTotal += figures.cpuSeconds;
        worst.peakMiB = std::max(worst.peakMiB, figures.peakMiB);
    }
    worst.seconds = total / double(state.iterations());
    worst.cpuSeconds = cpuTotal / double(state.iterations());
    state.counters["peak_MiB"] = worst.peakMiB;
    if (isBuild) {
        *build = worst;
    } else if (build->seconds > 0) {
        state.counters["time_x_build"] = worst.seconds / build->seconds;
        state.counters["cpu_x_build"] = worst.cpuSeconds / build->cpuSeconds;
        state.counters["memory_x_build"] = worst.peakMiB / build->peakMiB;
    }
}

void BM_Build(benchmark::State& state) {
    const std::string out = TheFolder().Dir() + "/bench_build.bin";
    Measure(state, {"build", TheFolder().Dir(), "-o", out}, 0, true);
}
// Findings are warnings only (overrides of pairs left out of the 20 files).
void BM_Check(benchmark::State& state) { Measure(state, {"check", TheFolder().Dir()}, 0, false); }
void BM_Stats(benchmark::State& state) { Measure(state, {"stats", TheFolder().Dir()}, 0, false); }
// The same reports as JSON, for a team's CI.
void BM_CheckJson(benchmark::State& state) { Measure(state, {"check", TheFolder().Dir(), "--json"}, 0, false); }
void BM_StatsJson(benchmark::State& state) { Measure(state, {"stats", TheFolder().Dir(), "--json"}, 0, false); }

// The same pairs as a PO, exported once, checked by msgfmt as a team's
// pipeline would: its syntax, its format strings and its header.
void BM_MsgfmtCheck(benchmark::State& state) {
    static const std::string po = [] {
        const std::string exported = TheFolder().Dir() + "/bench_export.po";
        RunQvdict({"export", TheFolder().Dir(), "-o", exported});
        return exported;
    }();
    Measure(state, {"--check", "-o", "/dev/null", po}, 0, false, &g_build, "/usr/bin/msgfmt");
}

void BM_BuildWhole(benchmark::State& state) {
    const std::string out = WholeFolder().Dir() + "/bench_build.bin";
    Measure(state, {"build", WholeFolder().Dir(), "-o", out}, 0, true, &g_wholeBuild);
}
// Every journaled line is untranslated: each is given its suggestions.
void BM_TodoSuggest(benchmark::State& state) {
    Measure(state, {"todo", WholeFolder().Dir(), "--suggest"}, 0, false, &g_wholeBuild);
}

// Build first: the others are measured against it.
BENCHMARK(BM_Build)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Check)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Stats)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CheckJson)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StatsJson)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MsgfmtCheck)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BuildWhole)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TodoSuggest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
