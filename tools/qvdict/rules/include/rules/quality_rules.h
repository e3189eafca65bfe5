// What a proofreader catches in a pair the game keeps: kana left, numbers
// changed, brackets not closed, a question or exclamation lost, whitespace at
// one end only, a glossary term translated otherwise. Each is a warning on
// the translation line. What is right in Chinese stays silent: a doubled
// ellipsis, Chinese quotes for corner brackets, ASCII digits for full-width
// ones, Chinese punctuation for Japanese, transliterated names.
#ifndef QORVAN_TOOLS_QVDICT_QUALITY_RULES_H
#define QORVAN_TOOLS_QVDICT_QUALITY_RULES_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/finding.h"
#include "rules/finding_rules.h"
#include "rules/glossary.h"

namespace qvdict::rules {

// Room the checks reuse from one pair to the next, so that it is made once:
// one for each thread that checks.
struct QualityRoom {
    std::u32string source, target;               // the two lines decoded
    std::vector<std::pair<char32_t, int>> open;  // brackets left open: each one's opening character and place
};

// text: the source without its signature; both valid UTF-8.
void CheckQuality(std::string_view text, std::string_view translation, const Glossary& glossary, QualityRoom* room,
                  std::vector<Finding>* findings);

}  // namespace qvdict::rules

#endif
