// The portable half of what the game does with its translations: filling both
// dictionaries from a generated game folder beside its floor, and the lookup
// order of one line.
// bench/qorvan_core_bench.cpp measures the whole path inside Windows on the
// same folder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "aes128.h"
#include "cfb128.h"
#include "comparison_text.h"
#include "context_signature.h"
#include "dictionary_files.h"
#include "game_content.h"
#include "recent_lines.h"
#include "scratch_path.h"
#include "secdic.h"
#include "sha256.h"
#include "translation_lookup.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "loader_bench: %s\n", what.c_str());
    std::exit(EXIT_FAILURE);
}

// A key buffer as TranslateLine fills it: the UTF-8 text, then its signature.
struct Key {
    char bytes[kKeyBufferBytes];
    int32_t plainLen;
    int32_t size;
};

Key KeyOf(const ScriptLineSample& line) {
    Key key;
    key.plainLen = int32_t(line.text.size());
    std::memcpy(key.bytes, line.text.data(), line.text.size());
    key.size = key.plainLen + FormatContextSignature(line.signedBytes.data(), key.bytes + key.plainLen);
    return key;
}

// The generated folder, made the current folder, with both dictionaries filled
// once from it. Removed at exit.
class Game {
public:
    Game() : previous_(fs::current_path()), dir_(ScratchPath("qorvan-loader-bench")) {
        fs::remove_all(dir_);
        content_ = WriteGameContent([this](const std::string& relative, const std::string& bytes) {
            fs::path path = dir_ / relative;
            fs::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << bytes;
        });
        fs::current_path(dir_);
        Fill();
        for (const ScriptLineSample& line : content_.translated) translated_.push_back(KeyOf(line));
        for (const ScriptLineSample& line : content_.untranslated) untranslated_.push_back(KeyOf(line));
        CheckTranslations();
    }
    ~Game() {
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }

    void Empty() {
        text_->Reset();
        image_->Reset();
    }
    void Fill() {
        Empty();
        FillDictionaries(text_.get(), image_.get(), "", ReadFolder);
    }
    void FillEmptied() { FillDictionaries(text_.get(), image_.get(), "", ReadFolder); }
    int32_t Lookup(const Key& key) {
        char buffer[kKeyBufferBytes];
        std::memcpy(buffer, key.bytes, std::size_t(key.size));
        return LookupInOrder(text_.get(), image_.get(), buffer, key.plainLen);
    }
    const std::vector<Key>& Translated() const { return translated_; }
    const std::vector<Key>& Untranslated() const { return untranslated_; }
    std::size_t ComparisonBytes() const { return content_.comparisonBytes; }
    int32_t TextEntries() const { return text_->GetCount(); }
    int32_t ImageEntries() const { return image_->GetCount(); }

private:
    void CheckTranslations() {
        char buffer[kKeyBufferBytes];
        for (std::size_t i = 0; i < translated_.size(); ++i) {
            const Key& key = translated_[i];
            std::memcpy(buffer, key.bytes, std::size_t(key.size));
            int32_t n = LookupInOrder(text_.get(), image_.get(), buffer, key.plainLen);
            if (n < 0 || std::string(buffer, std::size_t(n)) != content_.translated[i].translation) {
                Fail("no translation for " + content_.translated[i].text);
            }
        }
        for (std::size_t i = 0; i < untranslated_.size(); ++i) {
            if (Lookup(untranslated_[i]) >= 0) Fail("a translation for " + content_.untranslated[i].text);
        }
    }

    fs::path previous_, dir_;
    GameContent content_;
    std::unique_ptr<ISecDic> text_{CreateSecDic()}, image_{CreateSecDic()};
    std::vector<Key> translated_, untranslated_;
};

Game& TheGame() {
    static Game game;
    return game;
}

// A reload: both dictionaries emptied, then filled from every file.
void BM_FillDictionaries(benchmark::State& state) {
    Game& game = TheGame();
    for (auto _ : state) game.Fill();
    state.counters["comparison_MB"] = double(game.ComparisonBytes()) / 1e6;
    state.counters["text_entries"] = game.TextEntries();
    state.counters["image_entries"] = game.ImageEntries();
}

// FillDictionaries alone, into the dictionaries a reload has just emptied.
void BM_FillDictionariesIntoEmptied(benchmark::State& state) {
    Game& game = TheGame();
    for (auto _ : state) {
        state.PauseTiming();
        game.Empty();
        state.ResumeTiming();
        game.FillEmptied();
    }
}

// What a reload cannot do without, on the same files: every file read into
// memory, and the cryptography of every pair it applies (the override file's
// twice, added and then replaced): each source hashed, its key expanded and
// its padded translation encrypted, on the fastest engines. The pairs are
// parsed beforehand.
class ReloadFloor {
public:
    ReloadFloor() {
        TheGame();
        for (bool overrides : {false, true}) {
            for (const std::string& path : ListPassFiles("", overrides, ReadFolder)) {
                files_.push_back(path);
                std::FILE* file = std::fopen(path.c_str(), "rb");
                if (file == nullptr) Fail("cannot open " + path);
                ReadComparisonStream(file, [this](const ComparisonPair& pair) {
                    pairs_.push_back({std::string(pair.source, std::size_t(pair.sourceLen)),
                                      std::string(pair.translation, std::size_t(pair.translationLen))});
                });
                std::fclose(file);
            }
        }
        files_.push_back(kImageFileName);
    }

    std::size_t Run() {
        std::size_t bytes = 0;
        for (const std::string& path : files_) {
            std::FILE* file = std::fopen(path.c_str(), "rb");
            std::fseek(file, 0, SEEK_END);
            const long size = std::ftell(file);
            std::fseek(file, 0, SEEK_SET);
            std::vector<char> contents(static_cast<std::size_t>(size));
            bytes += std::fread(contents.data(), 1, contents.size(), file);
            std::fclose(file);
            benchmark::DoNotOptimize(contents.data());
        }
        uint8_t payload[kComparisonLineBytes + 4];
        for (const Pair& pair : pairs_) {
            uint32_t h[8];
            Sha256Words(pair.source.data(), pair.source.size(), h);
            Aes128Schedule schedule;
            Aes128ExpandKey(reinterpret_cast<const uint8_t*>(h + 4), &schedule);
            const std::size_t padded = (pair.translation.size() + 3) & ~std::size_t(3);
            std::memset(payload + padded - (padded != 0 ? 4 : 0), 0, 4);
            std::memcpy(payload, pair.translation.data(), pair.translation.size());
            Cfb128Encrypt(&schedule, reinterpret_cast<const uint8_t*>(h), payload, padded);
            benchmark::DoNotOptimize(payload);
        }
        return bytes;
    }
    std::size_t Pairs() const { return pairs_.size(); }

private:
    struct Pair {
        std::string source, translation;
    };
    std::vector<std::string> files_;
    std::vector<Pair> pairs_;
};

ReloadFloor& TheFloor() {
    static ReloadFloor floor;
    return floor;
}

void BM_FillDictionariesFloor(benchmark::State& state) {
    ReloadFloor& floor = TheFloor();
    std::size_t bytes = 0;
    for (auto _ : state) bytes = floor.Run();
    state.counters["file_MB"] = double(bytes) / 1e6;
    state.counters["pairs"] = double(floor.Pairs());
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The floor, the emptying and the fill in turn, each timed in processor time,
// so that all three meet the same load of a shared machine: the medians of
// each round's fill and reload (emptying and fill) over its floor.
void BM_FillDictionariesBesideFloor(benchmark::State& state) {
    Game& game = TheGame();
    ReloadFloor& floor = TheFloor();
    std::vector<double> fillRatios, reloadRatios;
    for (auto _ : state) {
        const std::clock_t start = std::clock();
        floor.Run();
        const std::clock_t floorDone = std::clock();
        game.Empty();
        const std::clock_t emptied = std::clock();
        game.FillEmptied();
        const std::clock_t filled = std::clock();
        const double floorTime = double(floorDone - start);
        fillRatios.push_back(double(filled - emptied) / floorTime);
        reloadRatios.push_back(double(filled - floorDone) / floorTime);
    }
    state.counters["fill_per_floor"] = Median(fillRatios);
    state.counters["reload_per_floor"] = Median(reloadRatios);
}

void Lookups(benchmark::State& state, const std::vector<Key>& keys) {
    Game& game = TheGame();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(game.Lookup(keys[i]));
        i = (i + 1) % keys.size();
    }
}

// A mix of lines from the ordinary files, the overrides and the image, with
// and without signatures: one to four lookups each.
void BM_LookupInOrder_Translated(benchmark::State& state) { Lookups(state, TheGame().Translated()); }

// All four lookups miss.
void BM_LookupInOrder_Untranslated(benchmark::State& state) { Lookups(state, TheGame().Untranslated()); }

// The other portable steps TranslateLine takes for every line: its signature,
// from the 32 script bytes behind it...
void BM_FormatContextSignature(benchmark::State& state) {
    uint8_t bytes[kSignedBytes];
    for (int i = 0; i < kSignedBytes; ++i) bytes[i] = uint8_t(i * 37 + 11);
    char out[kContextSignatureLength + 1];
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(FormatContextSignature(bytes, out));
        benchmark::ClobberMemory();
    }
}

// ...and the recent-lines ring, which copies a line with Japanese text in and
// only scans one without.
void RecordLines(benchmark::State& state, uint16_t unit) {
    static RecentLineRing ring = {};
    if (!CreateRecentLineSlots(&ring)) {
        state.SkipWithError("no memory for the ring");
        return;
    }
    const std::vector<uint16_t> units(std::size_t(state.range(0)), unit);
    for (auto _ : state) {
        RecordRecentLine(&ring, units.data(), int(units.size()));
        benchmark::ClobberMemory();
    }
}

void BM_RecordRecentLine_Japanese(benchmark::State& state) { RecordLines(state, 0x3042); }
void BM_RecordRecentLine_Ascii(benchmark::State& state) { RecordLines(state, 'a'); }

}  // namespace

constexpr int kReloads = 5;

BENCHMARK(BM_FillDictionaries)->Unit(benchmark::kMillisecond)->Iterations(kReloads);
BENCHMARK(BM_FillDictionariesIntoEmptied)->Unit(benchmark::kMillisecond)->Iterations(kReloads);
BENCHMARK(BM_FillDictionariesFloor)->Unit(benchmark::kMillisecond)->Iterations(kReloads);
BENCHMARK(BM_FillDictionariesBesideFloor)->Unit(benchmark::kMillisecond)->Iterations(2 * kReloads);
BENCHMARK(BM_LookupInOrder_Translated);
BENCHMARK(BM_LookupInOrder_Untranslated);
// The generated script lines are 8 to 20 units; 500 is the longest the ring takes.
BENCHMARK(BM_FormatContextSignature);
BENCHMARK(BM_RecordRecentLine_Japanese)->Arg(20)->Arg(kRecentLineUnits);
BENCHMARK(BM_RecordRecentLine_Ascii)->Arg(20)->Arg(kRecentLineUnits);

BENCHMARK_MAIN();
