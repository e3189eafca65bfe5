// What the game can show of a text as written: one line its reader takes
// whole, the characters of code page 936 and a length that fits its buffers.
// check judges every kept pair by it, and import every entry it brings.
#ifndef QORVAN_TOOLS_QVDICT_RULES_GAME_CAN_SHOW_H
#define QORVAN_TOOLS_QVDICT_RULES_GAME_CAN_SHOW_H

#include <string>
#include <string_view>
#include <vector>

#include "rules/finding.h"

namespace qvdict::rules {

// What the game cannot show of a translation as written: characters outside
// code page 936 (not-in-code-page, at its character) and a length over its
// buffers (max-length). Invalid UTF-8 is no concern of this: it is a fault
// of the line.
std::vector<Finding> WhyTheGameCannotShow(std::string_view translation);
// The same for a translation known to be well-formed UTF-8.
std::vector<Finding> WhyValidTextCannotShow(std::string_view translation);

// What keeps a text written after a line's marks from reaching the game's
// reader as it is: a line break or a NUL ends the line, a tab at its end is
// dropped, and the reader takes at most kMaxSourceBytes.
enum class LineFault { kLineBreak, kNulByte, kTrailingTab, kTooLong };
// Every fault of text, in the order above.
std::vector<LineFault> OneLineFaults(std::string_view text);

}  // namespace qvdict::rules

#endif
