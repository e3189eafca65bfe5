// The places that game_layout.S assembles at the game's fixed addresses, and
// its two call helpers. Tests compare these addresses with game_build.h.
#ifndef QORVAN_TESTHOST_GAME_LAYOUT_H
#define QORVAN_TESTHOST_GAME_LAYOUT_H

#include <cstdint>

extern "C" {

// Labels: only their addresses mean anything.
extern const unsigned char HostGameCodeStart[];
extern const unsigned char HostGameCodeEnd[];
extern const unsigned char HostTextCallSite[];
extern const unsigned char HostTextRoutine[];
extern const unsigned char HostSlotPage[];
extern const unsigned char HostSlotPageEnd[];
extern void* volatile HostMessageBoxASlot;
extern void* volatile HostPeekMessageASlot;

// Calls through the text call site: pushes `argument`, puts `interpreter` in
// ECX and calls the E8 at 0x401A00. Returns ESP after the call minus ESP
// before the push: 0 when the callee removed its one argument, -4 when it
// left it on the stack.
int32_t HostCallTextSite(void* interpreter, uint32_t argument);

// Calls `function` as a standard call with `count` arguments and stores its
// result in *result. Returns the stack drift as HostCallTextSite does.
int32_t HostCallStdcall(const void* function, const uint32_t* arguments, uint32_t count, uint32_t* result);

// The text routine's body, which the routine at 0x404300 jumps to.
__attribute__((thiscall)) void HostTextRoutineImpl(void* interpreter, uint32_t argument);
}

#endif
