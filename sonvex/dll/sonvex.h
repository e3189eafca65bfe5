// sonvex.dll's exports. Nothing in the system imports them (qorvan only loads
// the module, whose entry installs the hook); the declarations serve the
// module itself and the tests, which look them up by name.
#ifndef SONVEX_SONVEX_H
#define SONVEX_SONVEX_H

#include <windows.h>

extern "C" {

// The replacement for kernel32's CreateFileA: a voice open that reads an
// existing file is served from the decoded Ogg Vorbis file of its name; every
// other open, and a voice without an Ogg Vorbis file the decoder accepts
// (voice_decode.h: its bounds on chained streams and on length), goes to the
// system with the caller's arguments.
HANDLE WINAPI myCreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                            DWORD disposition, DWORD flags, HANDLE templateFile);

// Hooks CreateFileA for the whole process; the module's entry calls it once.
void WINAPI init();

// A message box without owner, with an OK button; returns when it is closed.
void WINAPI msgb(LPCSTR text, LPCSTR caption);

// Decodes the Ogg Vorbis file at oggPath into a scratch file in the current
// folder (a WAV header whose sizes count the PCM written, then 16-bit PCM) and
// returns its handle, open for reading and writing, unshared, at offset 0; the
// caller closes it. The scratch file is "sonvex.wav", or while that is held, a
// file of its own that the system deletes when the handle closes.
// INVALID_HANDLE_VALUE, with no scratch file touched, if the file does not
// open as Ogg Vorbis or the decoder refuses it; also when no scratch file can
// be created, and when the voice decodes past its bound (the scratch file is
// then left empty).
HANDLE WINAPI oggmemdec(LPCSTR oggPath);
}

using CreateFileAFunction = decltype(&myCreateFileA);
using InitFunction = decltype(&init);
using MsgbFunction = decltype(&msgb);
using OggmemdecFunction = decltype(&oggmemdec);

#endif
