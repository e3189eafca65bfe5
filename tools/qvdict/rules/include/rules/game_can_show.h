// What the game can show of a translation as written: the characters of code
// page 936 and a length that fits its buffers. check judges every kept pair
// by it, and import every translation it brings.
#ifndef QORVAN_TOOLS_QVDICT_RULES_GAME_CAN_SHOW_H
#define QORVAN_TOOLS_QVDICT_RULES_GAME_CAN_SHOW_H

#include <string>
#include <string_view>
#include <vector>

// What the game cannot show of a translation as written: characters outside
// code page 936 and a length over its buffers. Invalid UTF-8 is no concern
// of this: it is a fault of the line.
namespace qvdict::rules {

struct ShowProblem {
    int character;  // from 0, the character it concerns; -1: the whole text
    std::string message;
};
std::vector<ShowProblem> WhyTheGameCannotShow(std::string_view translation);
// The same for a translation known to be well-formed UTF-8.
std::vector<ShowProblem> WhyValidTextCannotShow(std::string_view translation);

}  // namespace qvdict::rules

#endif
