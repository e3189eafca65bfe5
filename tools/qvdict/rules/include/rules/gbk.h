// How the game's code page 936 conversion treats one character.
#ifndef QORVAN_TOOLS_QVDICT_GBK_H
#define QORVAN_TOOLS_QVDICT_GBK_H

namespace qvdict::rules {

// The bytes code page 936 gives the character (1 or 2), or 0 when it has none
// and the game would show the default character instead. Characters beyond
// the Basic Multilingual Plane are never in code page 936.
int GbkBytes(char32_t c);

}  // namespace qvdict::rules

#endif
