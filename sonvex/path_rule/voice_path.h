// Which CreateFileA opens are voice opens, and the Ogg Vorbis file that
// serves each one.
#ifndef SONVEX_VOICE_PATH_H
#define SONVEX_VOICE_PATH_H

#include <optional>
#include <string>

// For the path a caller gave CreateFileA (bytes in the ANSI code page): the
// path of the Ogg Vorbis file that serves it when it is a voice open, or
// nullopt when the open goes to the system as it is. The path is lower-cased
// byte by byte ('A'..'Z' only, bytes of double-byte characters included); it
// is a voice open when it holds "voice" and no ".ogg". The Ogg path is that
// lower-cased path cut before its last '.', wherever that lies, with ".ogg"
// appended. A null path is no voice open: the system fails it as usual.
std::optional<std::string> VoiceOggPath(const char* path);

#endif
