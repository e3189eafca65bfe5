// A pair the game's reader keeps from a comparison file, seen where the
// file's bytes hold it.
#ifndef QORVAN_TOOLS_QVDICT_FOLDER_KEPT_PAIR_H
#define QORVAN_TOOLS_QVDICT_FOLDER_KEPT_PAIR_H

#include <cstdint>
#include <string_view>

#include "rules/finding_rules.h"

namespace qvdict::folder {

struct KeptPair {
    KeptPair(std::string_view source, std::string_view translation, int file, int line, std::string_view script,
             rules::RuleSet silenced)
        : source(source),
          file(file),
          line(line),
          silenced(silenced),
          translationFrom(int32_t(translation.data() - source.data())),
          translationSize(uint32_t(translation.size())),
          scriptFrom(script.empty() ? 0 : int32_t(script.data() - source.data())),
          scriptSize(uint32_t(script.size())) {}

    std::string_view source;  // in the file's bytes
    int file;                 // its place in the report, as ScanComparisonFile was given
    int line;                 // the source line
    rules::RuleSet silenced;  // by a comment above the pair
    // In the file's bytes: the translation below the source, the script's name above the pair.
    std::string_view translation() const { return {source.data() + translationFrom, translationSize}; }
    std::string_view script() const { return {scriptSize == 0 ? "" : source.data() + scriptFrom, scriptSize}; }

private:
    // Their places from the source's, in the same bytes: the kept pairs are
    // often most of what a command holds.
    int32_t translationFrom;
    uint32_t translationSize;
    int32_t scriptFrom;
    uint32_t scriptSize;
};

}  // namespace qvdict::folder

#endif
