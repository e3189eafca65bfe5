// qvdict's speed devices, each beside the plain way on the same data, in one
// run: natively and, built for Windows, under Wine. A device stays only where
// it wins on both, by more than the noise of the whole command.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "folder/folder_scan.h"
#include "folder/source_history.h"
#include "qvdict_bench_folder.h"
#include "scratch_path.h"

namespace {

namespace fs = std::filesystem;
using qvdict::folder::Corpus;
using qvdict::folder::KeptPair;
using qvdict::folder::SourceIndex;

// The kept pairs of the 200,000-pair folder, as check and stats index them.
const Corpus& BenchCorpus() {
    static const Corpus corpus = [] {
        const fs::path dir = ScratchPath("qvdict-devices-bench");
        fs::remove_all(dir);
        std::string why;
        if (!WriteQvdictBenchFolder(dir, false, &why)) {
            std::fprintf(stderr, "qvdict_devices_bench: %s\n", why.c_str());
            std::exit(EXIT_FAILURE);
        }
        Corpus read = qvdict::folder::ReadCorpus(dir, qvdict::folder::CorpusScan::kPairsOnly);
        fs::remove_all(dir);  // the pairs point into the bytes read, not into the files
        return read;
    }();
    return corpus;
}

// The source index as qvdict builds it (open addressing by the hash), then
// every pair's source found in it.
void BM_SourceIndexDevice(benchmark::State& state) {
    const Corpus& corpus = BenchCorpus();
    for (auto _ : state) {
        SourceIndex index;
        index.Build(corpus.files, corpus.kept);
        std::size_t found = 0;
        for (const std::vector<KeptPair>& pairs : corpus.kept) {
            for (const KeptPair& pair : pairs) found += index.Find(pair.source) != nullptr;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * corpus.keptCount);
}

// The plain way: std::unordered_multimap by the same hash (a caller may keep
// the hash alone), each source's history counted, then every source found.
// It leaves out the device's placing of each history's pairs side by side.
void BM_SourceIndexPlain(benchmark::State& state) {
    const Corpus& corpus = BenchCorpus();
    for (auto _ : state) {
        std::unordered_multimap<uint64_t, uint32_t> byHash;
        std::vector<const KeptPair*> first;
        std::vector<uint32_t> ordinary, overrides, ids;
        std::size_t total = 0;
        for (const std::vector<KeptPair>& pairs : corpus.kept) total += pairs.size();
        byHash.reserve(total);
        ids.reserve(total);
        const auto find = [&](uint64_t hash, std::string_view source) {
            const auto range = byHash.equal_range(hash);
            for (auto at = range.first; at != range.second; ++at) {
                if (first[at->second]->source == source) return at->second;
            }
            return UINT32_MAX;
        };
        for (std::size_t i = 0; i < corpus.kept.size(); ++i) {
            for (const KeptPair& pair : corpus.kept[i]) {
                const uint64_t hash = SourceIndex::HashOf(pair.source);
                uint32_t id = find(hash, pair.source);
                if (id == UINT32_MAX) {
                    id = uint32_t(first.size());
                    first.push_back(&pair);
                    ordinary.push_back(0);
                    overrides.push_back(0);
                    byHash.emplace(hash, id);
                }
                ids.push_back(id);
                ++(corpus.files[i].isOverride ? overrides[id] : ordinary[id]);
            }
        }
        std::size_t found = 0;
        for (const std::vector<KeptPair>& pairs : corpus.kept) {
            for (const KeptPair& pair : pairs) found += find(SourceIndex::HashOf(pair.source), pair.source) != UINT32_MAX;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * corpus.keptCount);
}

// make bench interleaves the repetitions, so that a slow phase of the machine meets both.
BENCHMARK(BM_SourceIndexDevice)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_SourceIndexPlain)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
