// sonvex.dll's exports. Nothing in the system imports them (qorvan only loads
// the module, whose entry installs the hook); the declarations serve the
// module itself and the tests, which look them up by name.
#ifndef SONVEX_SONVEX_H
#define SONVEX_SONVEX_H

#include <windows.h>

extern "C" {

// The replacement for kernel32's CreateFileA: voice opens are served from the
// decoded Ogg Vorbis file, every other open goes to the system unchanged.
HANDLE WINAPI myCreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                            DWORD disposition, DWORD flags, HANDLE templateFile);

// Hooks CreateFileA for the whole process; the module's entry calls it once.
void WINAPI init();

// A message box without owner, with an OK button; returns when it is closed.
void WINAPI msgb(LPCSTR text, LPCSTR caption);

// Decodes the Ogg Vorbis file at oggPath into the scratch file "sonvex.wav" in
// the current folder (a WAV header, then 16-bit PCM) and returns its handle,
// open for reading and writing, unshared, at offset 0; the caller closes it.
// INVALID_HANDLE_VALUE, with the scratch file untouched, if the Ogg file does
// not open; also when the scratch file cannot be created (it is held open).
HANDLE WINAPI oggmemdec(LPCSTR oggPath);
}

using CreateFileAFunction = decltype(&myCreateFileA);
using InitFunction = decltype(&init);
using MsgbFunction = decltype(&msgb);
using OggmemdecFunction = decltype(&oggmemdec);

#endif
