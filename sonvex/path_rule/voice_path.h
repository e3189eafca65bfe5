// Which CreateFileA opens are voice opens, and the Ogg Vorbis file that
// serves each one.
#ifndef SONVEX_VOICE_PATH_H
#define SONVEX_VOICE_PATH_H

#include <cstdint>
#include <optional>
#include <string>

// The Win32 values the rule reads, named here so that it builds anywhere; the
// DLL checks them against the system's headers.
namespace win32 {

// Access rights that only read: the generic ones, then the file-specific ones.
constexpr uint32_t kGenericRead = 0x80000000;
constexpr uint32_t kGenericExecute = 0x20000000;
constexpr uint32_t kFileReadData = 0x0001;
constexpr uint32_t kFileReadEa = 0x0008;
constexpr uint32_t kFileExecute = 0x0020;
constexpr uint32_t kFileReadAttributes = 0x0080;
constexpr uint32_t kReadControl = 0x00020000;
constexpr uint32_t kSynchronize = 0x00100000;
constexpr uint32_t kReadOnlyAccess = kGenericRead | kGenericExecute | kFileReadData | kFileReadEa | kFileExecute |
                                     kFileReadAttributes | kReadControl | kSynchronize;

constexpr uint32_t kOpenExisting = 3;
constexpr uint32_t kOpenAlways = 4;
constexpr uint32_t kFlagDeleteOnClose = 0x04000000;

}  // namespace win32

// For the path a caller gave CreateFileA (bytes in the ANSI code page): the
// path of the Ogg Vorbis file that serves it when it is a voice path, or
// nullopt. The path is lower-cased byte by byte ('A'..'Z' only, bytes of
// double-byte characters included); it is a voice path when it holds "voice"
// and no ".ogg". The Ogg path is that lower-cased path cut before its last
// '.', wherever that lies, with ".ogg" appended. A null path is no voice path.
std::optional<std::string> VoiceOggPath(const char* path);

// Whether the Ogg file at this path (as the game names files: relative to its
// folder) serves voice opens: lower-cased, it ends in ".ogg", holds ".ogg"
// nowhere else, and holds "voice" before it, in a folder's name or its own.
// Every open the rule serves from it then reads that file, "voice\a.txt" as
// much as "voice\a.wav". (A path whose only "voice" is its extension, such as
// "a.voice", is served from "a.ogg"; no game names its voices so, and such
// files are not counted.)
bool IsVoiceOggFile(const std::string& path);

// Whether a CreateFileA call only reads a file that exists: no access right
// beyond reading (none at all counts), the disposition OPEN_EXISTING or
// OPEN_ALWAYS, and no delete on close. Any other open writes, creates or
// deletes the caller's own file, whatever its name.
bool ReadsExistingFile(uint32_t access, uint32_t disposition, uint32_t flags);

// The Ogg Vorbis file that may serve a CreateFileA call: VoiceOggPath of its
// path when it only reads an existing file, else nullopt, and the call goes to
// the system as it is.
std::optional<std::string> ServingOggPath(const char* path, uint32_t access, uint32_t disposition, uint32_t flags);

#endif
