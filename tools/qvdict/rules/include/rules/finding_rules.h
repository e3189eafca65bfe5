// The catalogue of findings: every finding check can report, with its stable
// name, its level and what it means, defined once here. check --list-rules
// prints it, check --help and the README list it, the JSON of each finding
// names its rule, and a comment above a pair silences rules by these names.
#ifndef QORVAN_TOOLS_QVDICT_FINDING_RULES_H
#define QORVAN_TOOLS_QVDICT_FINDING_RULES_H

#include <cstdint>
#include <ostream>
#include <string>

#include "base/text_report.h"

namespace qvdict::rules {

// In the catalogue's order: errors the game suffers first, then warnings.
enum class Rule {
    // The game loses a translation or shows it otherwise than written.
    kUnreadableFile,
    kFileEncoding,
    kCrLineEnds,
    kSplitLine,
    kInvalidUtf8,
    kNulByte,
    kIndentedMark,
    kShortMarks,
    kMisplacedMark,
    kEmptySource,
    kSourceOverwritten,
    kSourceAtEnd,
    kOrphanTranslation,
    kShortTranslationMark,
    kSignatureOnly,
    kMalformedSignature,
    kEmptyTranslation,
    kNotInCodePage,
    kMaxLength,
    kImageDamaged,
    kImageOutOfOrder,
    kImageEmptyTranslation,
    kImageEntryTooLong,
    kImageTooLarge,
    // Ambiguous or without effect.
    kSame,
    kInconsistent,
    kOverridesDisagree,
    kOverrideShadowed,
    kOverrideUnused,
    kImageEmpty,
    kSubfolder,
    kNonAsciiName,
    // What a proofreader catches.
    kKana,
    kNumbers,
    kUnclosedBrackets,
    kEndQuestion,
    kEndExclamation,
    kBeginSpace,
    kEndSpace,
    kCheckGlossary,
    // About the tool's own inputs.
    kUnknownRule,
    kGlossaryFormat,
    kCount
};

struct RuleInfo {
    Rule rule;
    const char* name;  // kebab-case, stable: silencing comments and scripts use it
    base::Level level;
    const char* description;
};

const RuleInfo& InfoOf(Rule rule);
// Null for a name no rule has.
const RuleInfo* FindRule(const std::string& name);

// Rules as bits, for the rules a comment silences.
using RuleSet = uint64_t;
static_assert(int(Rule::kCount) <= 64, "a RuleSet holds every rule");
constexpr RuleSet RuleBit(Rule rule) { return RuleSet(1) << int(rule); }

// One line a rule: name, level, description, in columns.
void ListRules(std::ostream& out);
// The same as one JSON object: {"rules": [{"rule", "level", "description"}, ...]}.
void ListRulesJson(std::ostream& out);

}  // namespace qvdict::rules

#endif
