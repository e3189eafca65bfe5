// madchook.dll: our API-hooking layer. HookAPI replaces an exported function
// for the whole process with an inline detour, so that callers that import the
// function and callers that looked it up both reach the replacement.
#ifndef QORVAN_MADCHOOK_H
#define QORVAN_MADCHOOK_H

#include <windows.h>

#ifdef MADCHOOK_BUILD
#define MADCHOOK_API __declspec(dllexport)
#else
#define MADCHOOK_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Hooks `function` of the loaded `module`: afterwards every call of it reaches
// `replacement`, and *nextHook calls the original without reaching the
// replacement again. flags must be 0. FALSE, with nothing patched and
// *nextHook untouched, when the function is not found, its first instructions
// cannot be relocated safely, or it leads to `replacement` already (hooked
// before with it).
MADCHOOK_API BOOL WINAPI HookAPI(LPCSTR module, LPCSTR function, PVOID replacement, PVOID* nextHook, DWORD flags);

#ifdef __cplusplus
}
#endif

#endif
