// qvdict's speed devices, each beside the plain way on the same bytes, in one
// run: natively and, built for Windows, under Wine. A device stays only where
// it wins on both, by more than the noise of the whole command.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "base/text_report.h"
#include "game_content.h"
#include "utf8_prefix.h"

namespace {

// Every comparison file of the generated folder, one after another: what
// check and stats pass through the UTF-8 check.
const std::string& ComparisonBytes() {
    static const std::string bytes = [] {
        std::string all;
        WriteGameContent([&all](const std::string& relative, const std::string& file) {
            if (relative.size() > 4 && relative.compare(relative.size() - 4, 4, ".txt") == 0) all += file;
        });
        return all;
    }();
    return bytes;
}

// The sixteen-byte (SSSE3) well-formed prefix, then byte by byte.
void BM_Utf8CheckDevice(benchmark::State& state) {
    const std::string_view bytes = ComparisonBytes();
    for (auto _ : state) benchmark::DoNotOptimize(qvdict::base::FirstInvalidUtf8(bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// Byte by byte from the start.
void BM_Utf8CheckPlain(benchmark::State& state) {
    const std::string_view bytes = ComparisonBytes();
    for (auto _ : state) benchmark::DoNotOptimize(qvdict::base::FirstInvalidUtf8From(bytes, 0));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// make bench interleaves the repetitions, so that a slow phase of the machine meets both.
BENCHMARK(BM_Utf8CheckDevice)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(false);
BENCHMARK(BM_Utf8CheckPlain)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(false);

}  // namespace

BENCHMARK_MAIN();
