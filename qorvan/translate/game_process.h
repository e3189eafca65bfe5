// The running game as the translation layer reads it: the build start-up
// recognised, and the interpreter object the text hook last received.
#ifndef QORVAN_TRANSLATE_GAME_PROCESS_H
#define QORVAN_TRANSLATE_GAME_PROCESS_H

#include <cstdint>

#include "game_build.h"

// The build whose places start-up found in this process; the first known
// build until then, and when none matched (nothing of the text is patched
// then, so its interpreter fields are never read).
extern const GameBuild* RunningGame;

// The interpreter object, null until the text hook first runs.
extern void* volatile HostInterp;

char*& ScriptTextField(void* interpreter);
int32_t& ScriptPosField(void* interpreter);

// The current script's name: the checked bytes of the field with a NUL after
// them, or false when there is no interpreter yet or the field is unreadable.
bool ReadScriptName(char (&name)[kScriptNameCheckedBytes + 1]);
// The current line's position, or false as for the name.
bool ReadScriptPos(int32_t* position);

#endif
