// The two hooks that bring the game's text through translation: the detour of
// the game's text routine and the replacement of its MessageBoxA.
#ifndef QORVAN_TRANSLATE_HOOKS_H
#define QORVAN_TRANSLATE_HOOKS_H

#include <windows.h>

#include <cstdint>

// The game's text routine's own calling form: thiscall on the interpreter,
// one stack argument passed on unchanged, nothing returned.
using HostTextRoutineFn = void(__attribute__((thiscall)) *)(void* interpreter, uint32_t argument);

void __attribute__((thiscall)) ScriptTextHook(void* interpreter, uint32_t argument);

int WINAPI MessageBoxHook(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

#endif
