// qorvan's core inside Windows on a generated game folder: a whole reload of
// both dictionaries, TranslateLine of lines with and without translation, and
// opening journals of different sizes.
// bench/loader_bench.cpp measures the portable half natively on the same folder.
#include <windows.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dictionaries.h"
#include "dictionary_files.h"
#include "game_content.h"
#include "game_folder.h"
#include "journal.h"
#include "line_limits.h"
#include "translate_line.h"

namespace {

// The process's private bytes: its committed memory that is neither an image
// nor a mapped file, summed over its address space (Wine leaves the counter
// GetProcessMemoryInfo reports at 0).
double PrivateMegabytes() {
    uint64_t bytes = 0;
    MEMORY_BASIC_INFORMATION region;
    for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) bytes += region.RegionSize;
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (next <= at) break;
        at = next;
    }
    return double(bytes) / 1e6;
}

// Before the game folder exists: what the process holds without any of it.
const double g_privateAtStart = PrivateMegabytes();

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "qorvan_core_bench: %s\n", what.c_str());
    std::exit(EXIT_FAILURE);
}

std::wstring Utf16(UINT codePage, const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    wide.resize(std::size_t(
        MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), &wide[0], int(wide.size()))));
    return wide;
}

std::string Encode(UINT codePage, const std::wstring& wide) {
    std::string bytes(4 * wide.size(), '\0');
    bytes.resize(std::size_t(WideCharToMultiByte(codePage, 0, wide.data(), int(wide.size()), &bytes[0],
                                                 int(bytes.size()), nullptr, nullptr)));
    return bytes;
}

// A script line as it lies in the game's memory: the Shift-JIS text, its NUL
// and the script bytes behind it.
struct ScriptLine {
    std::vector<char> bytes;
    int32_t len;
    std::string expected;  // GBK: the translation, or the text itself

    explicit ScriptLine(const ScriptLineSample& sample) {
        const std::string sjis = Encode(kGameCodePage, Utf16(CP_UTF8, sample.text));
        bytes.assign(sjis.begin(), sjis.end());
        bytes.insert(bytes.end(), sample.signedBytes.begin(), sample.signedBytes.end());
        len = int32_t(sjis.size());
        const std::string& shown = sample.translation.empty() ? sample.text : sample.translation;
        expected = Encode(kChineseCodePage, Utf16(CP_UTF8, shown));
    }
    std::string Translate(bool journal) const {
        char out[kScriptLineBytes];
        return std::string(out, std::size_t(TranslateLine(bytes.data(), len, out, kScriptLineBytes, journal)));
    }
};

// The generated folder as the game's current folder, its journal open and its
// dictionaries loaded. Every untranslated line has been shown once, so the
// journal holds each of them already.
class Game {
public:
    Game() : folder_("bench") {
        content_ = WriteGameContent([this](const std::string& relative, const std::string& bytes) {
            folder_.Write(relative, bytes);
            if (relative == kImageFileName) imageBytes_ = bytes.size();
        });
        OpenJournal();
        LoadDictionaries();
        for (const ScriptLineSample& sample : content_.translated) translated_.emplace_back(sample);
        for (const ScriptLineSample& sample : content_.untranslated) untranslated_.emplace_back(sample);
        for (std::size_t i = 0; i < translated_.size(); ++i) {
            if (translated_[i].Translate(true) != translated_[i].expected) {
                Fail("no translation for " + content_.translated[i].text);
            }
        }
        for (std::size_t i = 0; i < untranslated_.size(); ++i) {
            if (untranslated_[i].Translate(true) != untranslated_[i].expected) {
                Fail("a translation for " + content_.untranslated[i].text);
            }
        }
        if (JournalKeyCount(Journal) != int32_t(untranslated_.size())) Fail("the journal missed lines");
    }
    ~Game() { JournalClose(&Journal); }

    void Write(const std::string& relative, const std::string& bytes) const { folder_.Write(relative, bytes); }
    const std::vector<ScriptLine>& Translated() const { return translated_; }
    const std::vector<ScriptLine>& Untranslated() const { return untranslated_; }
    std::size_t ComparisonBytes() const { return content_.comparisonBytes; }
    std::size_t ImageBytes() const { return imageBytes_; }

private:
    GameFolder folder_;
    std::size_t imageBytes_ = 0;
    GameContent content_;
    std::vector<ScriptLine> translated_, untranslated_;
};

Game& TheGame() {
    static Game game;
    return game;
}

// Shift+F5: both dictionaries emptied and filled again from every file. The
// process's private bytes after it, beside those at its start and beside the
// bytes of the files loaded.
void BM_LoadDictionaries(benchmark::State& state) {
    Game& game = TheGame();
    for (auto _ : state) LoadDictionaries();
    state.counters["comparison_MB"] = double(game.ComparisonBytes()) / 1e6;
    state.counters["image_MB"] = double(game.ImageBytes()) / 1e6;
    state.counters["text_entries"] = TextDic->GetCount();
    state.counters["image_entries"] = ImageDic->GetCount();
    state.counters["private_MB_at_start"] = g_privateAtStart;
    state.counters["private_MB_loaded"] = PrivateMegabytes();
}

// With the journal on, as the game's text routine calls it.
void Translations(benchmark::State& state, const std::vector<ScriptLine>& lines) {
    char out[kScriptLineBytes];
    std::size_t i = 0;
    for (auto _ : state) {
        const ScriptLine& line = lines[i];
        benchmark::DoNotOptimize(TranslateLine(line.bytes.data(), line.len, out, kScriptLineBytes, true));
        i = (i + 1) % lines.size();
    }
}

// A mix of lines from the ordinary files, the overrides and the image, with
// and without signatures.
void BM_TranslateLine_Translated(benchmark::State& state) { Translations(state, TheGame().Translated()); }

// Lines the journal holds already: all four lookups miss, and the journal
// finds the line among the keys it has seen.
void BM_TranslateLine_Untranslated(benchmark::State& state) { Translations(state, TheGame().Untranslated()); }

// Start-up's journal step on a text_jp.txt of that many records: opening,
// priming the seen lines, the run header. Of start-up's steps only this one
// grows with a file the game itself keeps writing.
void BM_OpenJournal(benchmark::State& state) {
    const int records = int(state.range(0));
    const std::string name = "text_jp_" + std::to_string(records) + ".txt";
    TheGame().Write(name, JournalContent(records));
    const JournalTime now = {2026, 1, 2, 3, 4, 5};
    JournalState journal = {};
    for (auto _ : state) {
        JournalOpen(&journal, name.c_str(), now);
        state.PauseTiming();
        if (JournalKeyCount(journal) != records) state.SkipWithError("the journal missed records");
        JournalClose(&journal);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * records);
}

}  // namespace

constexpr int kReloads = 5;

BENCHMARK(BM_LoadDictionaries)->Unit(benchmark::kMillisecond)->Iterations(kReloads);
BENCHMARK(BM_TranslateLine_Translated);
BENCHMARK(BM_TranslateLine_Untranslated);
BENCHMARK(BM_OpenJournal)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
