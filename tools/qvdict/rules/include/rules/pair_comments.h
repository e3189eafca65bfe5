// Comment lines directly above a pair: lines whose first byte is ';' (the
// game ignores them), with no other line between them and the pair's source
// line. One of them may silence rules of check for that pair:
//
//   ;ignore: numbers, kana
//   ○0001○３つ目のあれ
//   ●0001●第三个那个
//
// ";ignore:" at the very start of the line (no space after the ';', so that
// no reader takes it for a script comment "; NAME", and apart from the
// review mark ";review" and notes ";; TEXT"), then rule names separated by
// commas or blanks. It silences those rules on the pair's source and
// translation lines and for the pair across files.
#ifndef QORVAN_TOOLS_QVDICT_PAIR_COMMENTS_H
#define QORVAN_TOOLS_QVDICT_PAIR_COMMENTS_H

#include <string>
#include <string_view>
#include <vector>

namespace qvdict::rules {

constexpr char kSilencePrefix[] = ";ignore:";

// A line the game ignores as a comment; atFileStart: the first line, where a
// byte order mark may stand before the ';'.
bool IsCommentLine(std::string_view physical, bool atFileStart);

// The rule names of a silencing comment; false for any other line.
bool SilencedRuleNames(std::string_view physical, bool atFileStart, std::vector<std::string>* names);

}  // namespace qvdict::rules

#endif
