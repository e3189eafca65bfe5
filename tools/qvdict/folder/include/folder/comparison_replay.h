// A comparison-format file's bytes fed to the game's reader as its fgets
// delivers them, each delivery with the physical line it came from.
#ifndef QORVAN_TOOLS_QVDICT_COMPARISON_REPLAY_H
#define QORVAN_TOOLS_QVDICT_COMPARISON_REPLAY_H

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "comparison_text.h"

namespace qvdict::folder {

// One fgets delivery of a comparison-format file, judged by the game's reader.
struct LineEvent {
    LineOutcome outcome;
    int line;                      // physical line, from 1
    std::string_view physical;     // the whole physical line, its end included, in the bytes read
    std::size_t offset;            // where this delivery begins in it
    bool hasNul;
    ComparisonPair pair;           // for kStored and the kDropped outcomes
    std::size_t translationOffset; // of pair.translation in the physical line
    // The pair's source and translation where they stand in the bytes read,
    // valid as long as those bytes are.
    std::string_view source, translation;
};
bool IsCompleted(LineOutcome outcome);

// Replays fgets over a file's bytes into the game's reader.
void ReadComparisonBytes(std::string_view bytes, const std::function<void(const LineEvent&)>& visit);

// The name in a script comment "; NAME" as the journal writes it before a
// script's records, where it stands in physical; false for any other line.
bool ScriptCommentName(std::string_view physical, std::string_view* name);

}  // namespace qvdict::folder

#endif
