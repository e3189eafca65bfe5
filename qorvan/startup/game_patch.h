// Patching the running game: each patch is made only where the game holds
// exactly what a known build holds there, so an unknown executable (an update,
// another edition, a wrapped one) runs on untranslated instead of damaged.
#ifndef QORVAN_STARTUP_GAME_PATCH_H
#define QORVAN_STARTUP_GAME_PATCH_H

#include <cstdint>

#include "game_build.h"

// The patches, as bits of PatchesLeftOff.
enum GamePatch : uint32_t {
    kTextCallPatch = 1,     // script lines
    kMessageBoxPatch = 2,   // message boxes
    kPeekMessagePatch = 4,  // the message loop's hotkeys and idle throttle
};

// The patches the last start-up left off because the game did not hold what
// they replace; 0 when everything was patched.
extern uint32_t PatchesLeftOff;

// Recognises the running build among `builds` (RunningGame) and makes each
// patch it can: the text call site to textHook, the two import slots to the
// two hooks.
void PatchRunningGame(const GameBuildList& builds, const void* textHook, const void* messageBoxHook,
                      const void* peekMessageHook);

#endif
