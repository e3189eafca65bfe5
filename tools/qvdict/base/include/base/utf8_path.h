// Paths as the tool takes and shows them: UTF-8 text on every system. A
// narrow path on Windows goes through the ANSI code page, which cannot spell
// every name (a Japanese folder under code page 936, "Café" under 932), so
// every path the tool opens is made here from UTF-8 and every name it shows
// is told here in UTF-8; nowhere a std::string becomes a path by itself.
#ifndef QORVAN_TOOLS_QVDICT_UTF8_PATH_H
#define QORVAN_TOOLS_QVDICT_UTF8_PATH_H

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dictionary_files.h"

namespace qvdict::base {

std::filesystem::path PathOf(const std::string& utf8);
std::string Utf8Of(const std::filesystem::path& path);

// The file opened for reading, whatever characters its path holds.
std::FILE* OpenForReading(const std::filesystem::path& path);
// For the game's readers, which read a FILE*: the file named in UTF-8 opened
// for reading.
std::FILE* OpenUtf8(const char* path);

// A folder's entries named in UTF-8, the lister OpenUtf8 goes with.
std::vector<FolderEntry> ReadFolderUtf8(const std::string& folder);

// Whether a file name is spelt alike in every code page the game may run in.
bool IsAsciiName(const std::string& name);

}  // namespace qvdict::base

#endif
