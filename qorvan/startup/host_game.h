// The game as the translation layer sees it: the only places in the game's
// process that are read or written, at the game's fixed addresses.
#ifndef QORVAN_STARTUP_HOST_GAME_H
#define QORVAN_STARTUP_HOST_GAME_H

#include <cstdint>

// The game's code; left execute-read after patching, so the game must never
// write into it.
constexpr uint32_t kGameCodeStart = 0x401000;
constexpr uint32_t kGameCodeBytes = 0x52000;

// E8 xxxxxxxx: CALL rel32 to the text routine. Only the displacement (counted
// from the next instruction) is rewritten.
constexpr uint32_t kTextCallSite = 0x401A00;
constexpr uint32_t kTextCallDisplacement = kTextCallSite + 1;
constexpr uint32_t kTextCallNext = kTextCallSite + 5;

// The game's text routine: thiscall on the interpreter, one stack argument. It
// consumes the NUL-terminated line at ScriptText + ScriptPos.
constexpr uint32_t kHostTextRoutine = 0x404300;

// Writable import slots of the game.
constexpr uint32_t kMessageBoxASlot = 0x46E2C0;
constexpr uint32_t kPeekMessageASlot = 0x46E2C4;

// Fields of the interpreter object, as byte offsets.
constexpr uint32_t kScriptNameOffset = 12936;  // NUL-terminated 8-bit name of the current script
constexpr uint32_t kScriptTextOffset = 62504;  // 32-bit pointer to the Shift-JIS script text
constexpr uint32_t kScriptPosOffset = 70580;   // 32-bit offset of the current line in it
// The name is read only after this many bytes of it proved readable.
constexpr uint32_t kScriptNameCheckedBytes = 16;

// The interpreter object, null until the text hook first runs.
extern void* volatile HostInterp;

#endif
