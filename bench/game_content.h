// A generated game folder's translation files, the same bytes on every platform
// and every run, so that the native and the Windows figures describe the same
// work: comparison text files in mes_chs with one override file, and a
// mes_chs.bin image. Lines are Japanese script lines of 24 to 60 bytes of
// UTF-8, a third of them tied to their place by a context signature, with
// Chinese translations.
#ifndef QORVAN_BENCH_GAME_CONTENT_H
#define QORVAN_BENCH_GAME_CONTENT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "context_signature.h"

constexpr int kComparisonPairs = 300000;  // in the ordinary files, spread evenly
constexpr int kComparisonFiles = 8;
constexpr int kOverridePairs = 3000;      // in mes_chs/_fixes.txt, each replacing an ordinary pair
constexpr int kImageRecords = 100000;
constexpr int kSampleLines = 1024;        // of each kind below

// One line as the game shows it, and what the dictionaries give for it.
struct ScriptLineSample {
    std::string text;  // UTF-8
    // The 32 bytes that begin at the line's terminating NUL: the NUL and the
    // script bytes behind it.
    std::array<uint8_t, kSignedBytes> signedBytes;
    std::string translation;  // UTF-8; empty for a line without one
};

struct GameContent {
    // Spread over the ordinary files, the overrides and the image, in
    // proportion to their sizes.
    std::vector<ScriptLineSample> translated;
    // Lines in no file at all.
    std::vector<ScriptLineSample> untranslated;
    std::size_t comparisonBytes;  // of all mes_chs/*.txt
};

// Receives one file: its path relative to the game folder ('/' separated) and its bytes.
using ContentWriter = std::function<void(const std::string& relative, const std::string& bytes)>;

GameContent WriteGameContent(const ContentWriter& write);

// The journal text_jp.txt after many sessions: `records` lines that found no
// translation, none of them in the files above, each with its signature, under
// script-name comments, as the journal writes them.
std::string JournalContent(int records);

#endif
