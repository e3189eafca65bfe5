// A second build of the game that exists only in the tests: its text call site,
// text routine, import slots and sound ordinal lie elsewhere than the known
// build's, so a recogniser given both records shows which one it took.
#ifndef QORVAN_TESTSUPPORT_STAND_IN_BUILD_H
#define QORVAN_TESTSUPPORT_STAND_IN_BUILD_H

#include "game_build.h"

inline constexpr GameBuild kStandInBuilds[] = {
    kKnownGameBuilds[0],
    {
        "a stand-in build",      // name
        0x400000,                // imageBase
        0x401000,                // codeStart
        0x52000,                 // codeBytes
        0x401B10,                // textCallSite
        0x404400,                // hostTextRoutine
        {0x46E2D0, "user32.dll", "MessageBoxA"},   // messageBoxA
        {0x46E2E0, "user32.dll", "PeekMessageA"},  // peekMessageA
        "DSOUND.dll",            // soundDll
        2,                       // soundOrdinal
        12936,                   // scriptNameOffset
        62504,                   // scriptTextOffset
        70580,                   // scriptPosOffset
    },
};

// The known build and the stand-in, in that order.
inline constexpr GameBuildList kTwoBuilds{kStandInBuilds, 2};
inline constexpr const GameBuild& kStandInBuild = kStandInBuilds[1];

#endif
