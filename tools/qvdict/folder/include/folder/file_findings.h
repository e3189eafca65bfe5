// One comparison file judged line by line as the game reads it: every
// finding on the line where the translator acts, and the pairs it keeps.
#ifndef QORVAN_TOOLS_QVDICT_FILE_FINDINGS_H
#define QORVAN_TOOLS_QVDICT_FILE_FINDINGS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rules/finding.h"
#include "folder/folder_listing.h"
#include "rules/glossary.h"

struct KeptPair {
    KeptPair(std::string_view source, std::string_view translation, int file, int line, std::string_view script,
             RuleSet silenced)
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
    RuleSet silenced;         // by a comment above the pair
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

// The kept pairs' source and translation point into bytes, which must outlive them.
void ScanComparisonFile(const ComparisonFile& file, int order, std::string_view bytes, const Glossary& glossary,
                        std::vector<Finding>* findings, std::vector<KeptPair>* kept);

// The kept pairs alone, judging nothing: what ScanComparisonFile keeps.
void KeepComparisonPairs(const ComparisonFile& file, int order, std::string_view bytes,
                         std::vector<KeptPair>* kept);

// What the game cannot show of a translation as written: characters outside
// code page 936 and a length over its buffers. Invalid UTF-8 is no concern
// of this: it is a fault of the line.
struct ShowProblem {
    int character;  // from 0, the character it concerns; -1: the whole text
    std::string message;
};
std::vector<ShowProblem> WhyTheGameCannotShow(std::string_view translation);

#endif
