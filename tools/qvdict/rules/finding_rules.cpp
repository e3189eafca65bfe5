/*
 * Holds the table of rules, one row each with its name, level and description, and answers from
 * it: by Rule for code that makes a finding, by name for text a person wrote, and as a whole list
 * in columns or JSON. The table is constant and shared, so both lookups hand out a reference or
 * pointer into it that stays valid while the program runs. A row's position is the value of its
 * Rule, so the enum and the table must change together.
 */
#include "rules/finding_rules.h"

#include "base/json_report.h"

#include <cstring>
#include <iomanip>

namespace qvdict::rules {

namespace {

// The level is more than a label: by the unknown-rule row below, an error cannot be silenced, so
// moving a row from W to E also takes that away from the comments above a pair.
constexpr base::Level E = base::Level::kError;
constexpr base::Level W = base::Level::kWarning;

// Where Weblate's checks or translate-toolkit's pofilter have a check of the
// same meaning, the rule carries its name (same, inconsistent, max-length,
// end-question, end-exclamation, begin-space, end-space, check-glossary;
// numbers).
const RuleInfo kRules[] = {
    {Rule::kUnreadableFile, "unreadable-file", E, "a comparison file or mes_chs.bin cannot be read; the game skips it"},
    {Rule::kFileEncoding, "file-encoding", E, "file in Shift-JIS, GBK or UTF-16, not UTF-8: the game finds no pair in it"},
    {Rule::kCrLineEnds, "cr-line-ends", E, "CR-only line ends: the game reads the lines as one"},
    {Rule::kSplitLine, "split-line", E, "line over 1499 bytes: the game reads it in pieces, each a line of its own"},
    {Rule::kInvalidUtf8, "invalid-utf8", E, "bytes that are not valid UTF-8"},
    {Rule::kNulByte, "nul-byte", E, "NUL byte: the game ignores the rest of the line"},
    {Rule::kIndentedMark, "indented-mark", E, "marked line begins with spaces or tabs: the game ignores it"},
    {Rule::kShortMarks, "short-marks", E, "marked line shorter than its 10 bytes of marks: the game ignores it"},
    {Rule::kMisplacedMark, "misplaced-mark", E, "second mark not at bytes 7 to 9: the game reads other text than written"},
    {Rule::kEmptySource, "empty-source", E, "empty source: the game ignores the pair"},
    {Rule::kSourceOverwritten, "source-overwritten", E, "source line followed by another source line: the first is forgotten"},
    {Rule::kSourceAtEnd, "source-at-end", E, "source line without a translation line before the end of the file"},
    {Rule::kOrphanTranslation, "orphan-translation", E, "translation line without a source line before it"},
    {Rule::kShortTranslationMark, "short-translation-mark", E, "translation line shorter than its mark: the pair is lost"},
    {Rule::kSignatureOnly, "signature-only", E, "source is only a signature: the game drops the pair"},
    {Rule::kMalformedSignature, "malformed-signature", E,
     "source ends in \"//\" and digits that are not a signature: no line of the game matches it"},
    {Rule::kEmptyTranslation, "empty-translation", E, "empty translation: the game shows an empty line"},
    {Rule::kNotInCodePage, "not-in-code-page", E, "character outside code page 936: the game shows '?'"},
    {Rule::kMaxLength, "max-length", E,
     "translation over 500 UTF-16 units or 1000 GBK bytes: the game shows the source line"},
    {Rule::kImageDamaged, "image-damaged", E, "mes_chs.bin damaged: the game ignores the rest of it"},
    {Rule::kImageOutOfOrder, "image-out-of-order", E, "mes_chs.bin out of key order: the game misses entries"},
    {Rule::kImageEmptyTranslation, "image-empty-translation", E, "mes_chs.bin entries with an empty translation"},
    {Rule::kImageEntryTooLong, "image-entry-too-long", E, "mes_chs.bin entries the game's lookup buffer cannot hold"},
    {Rule::kImageTooLarge, "image-too-large", E, "mes_chs.bin larger than the game reads: the game goes without it"},
    {Rule::kSame, "same", W, "translation equals the source (or its text before the signature): the game drops the pair"},
    {Rule::kInconsistent, "inconsistent", W, "one source translated differently in two ordinary files"},
    {Rule::kOverridesDisagree, "overrides-disagree", W, "override files disagree: the last one read wins"},
    {Rule::kOverrideShadowed, "override-shadowed", W, "plain override beside a signed entry it cannot replace"},
    {Rule::kOverrideUnused, "override-unused", W, "override replaces nothing: no ordinary file has its source"},
    {Rule::kImageEmpty, "image-empty", W, "mes_chs.bin holds no entries"},
    {Rule::kSubfolder, "subfolder", W, "a folder inside mes_chs: the game never reads it"},
    {Rule::kNonAsciiName, "non-ascii-name", W,
     "a comparison file named beyond ASCII: lost to a player whose code page cannot spell the name"},
    {Rule::kKana, "kana", W, "kana left in the translation (the middle dot excepted)"},
    {Rule::kNumbers, "numbers", W, "digits differ between source and translation (full-width and ASCII alike)"},
    {Rule::kUnclosedBrackets, "unclosed-brackets", W, "bracket or quote opened and not closed, or closed and not opened"},
    {Rule::kEndQuestion, "end-question", W, "the source ends in a question mark, the translation does not"},
    {Rule::kEndExclamation, "end-exclamation", W, "the source ends in an exclamation mark, the translation does not"},
    {Rule::kBeginSpace, "begin-space", W, "whitespace at the start of only one of source and translation"},
    {Rule::kEndSpace, "end-space", W, "whitespace at the end of only one of source and translation"},
    {Rule::kCheckGlossary, "check-glossary", W, "a glossary term in the source, none of its translations in the translation"},
    {Rule::kUnknownRule, "unknown-rule", W, "a silencing comment names a rule that does not exist, or an error, which cannot be silenced"},
    {Rule::kGlossaryFormat, "glossary-format", W, "mes_chs/glossary.csv is not CSV with the columns term and translation"},
};
// This compares only the number of rows, not their order: two rows exchanged would still compile,
// and InfoOf would then give one rule the other's name and level. A new rule goes before kCount in
// the enum and at the same position in the table.
static_assert(sizeof kRules / sizeof kRules[0] == std::size_t(Rule::kCount), "one row a rule");

}  // namespace


// The enum counts from 0 without gaps, so its value is the row: kSame comes after 24 others, has
// the value 24 and finds the row "same". kCount is no rule and would index past the end.
const RuleInfo& InfoOf(Rule rule) { return kRules[int(rule)]; }

// Compares whole names, letter case included: "kana" finds its row, "Kana" or "kana " gives null,
// so blanks must be cut off before the call. The pointer is into the table and is not to be freed.
const RuleInfo* FindRule(const std::string& name) {
    for (const RuleInfo& info : kRules) {
        if (name == info.name) return &info;
    }
    return nullptr;
}

void ListRules(std::ostream& out) {
    for (const RuleInfo& info : kRules) {
        // setw holds for the next item only, so each column sets its own, while left stays set on
        // the caller's stream. It pads and does not cut: the longest name,
        // image-empty-translation, has 23 characters, and one of 24 or more would touch the level.
        out << std::left << std::setw(24) << info.name << std::setw(8) << LevelName(info.level) << info.description
            << "\n";
    }
}

// Gathers the rows in catalogue order before anything is written, so the output is one JSON
// document and not one a rule.
void ListRulesJson(std::ostream& out) {
    base::JsonValue rules = base::JsonValue::array();
    for (const RuleInfo& info : kRules) {
        rules.push_back({{"rule", info.name}, {"level", LevelName(info.level)}, {"description", info.description}});
    }
    base::PrintJson({{"rules", std::move(rules)}}, out);
}

}  // namespace qvdict::rules
