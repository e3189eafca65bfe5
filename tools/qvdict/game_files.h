// The game's executable and the files beside it, as install, uninstall and
// doctor find, read and replace them.
#ifndef QORVAN_TOOLS_QVDICT_GAME_FILES_H
#define QORVAN_TOOLS_QVDICT_GAME_FILES_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "game_executable.h"

using FileBytes = std::vector<uint8_t>;

bool ReadFileBytes(const std::filesystem::path& path, FileBytes* bytes);

struct ExecutableFile {
    std::filesystem::path path;
    FileBytes bytes;
    GameExecutable game;
};

struct ExecutableSearch {
    std::vector<ExecutableFile> games;  // every *.exe that imports the game's sound device
    std::vector<std::string> others;    // "NAME: why it is not the game", for every other *.exe
};

// The *.exe files directly in the folder (any case of the ending), in name
// order, each read whole and recognised.
ExecutableSearch FindGameExecutables(const std::filesystem::path& gameDir);

// The one game executable of the search, or null after telling `err` why
// there is none or more than one.
const ExecutableFile* OnlyGameExecutable(const ExecutableSearch& search, const std::filesystem::path& gameDir,
                                         std::ostream& err);

// The one game executable in the folder gameDir, or nullopt after telling
// `err` why there is none: no such folder, no game executable, or more than one.
std::optional<ExecutableFile> FindTheGameExecutable(const std::string& gameDir, std::ostream& err);

// Where install keeps the original executable, beside it.
std::filesystem::path BackupPath(const std::filesystem::path& executable);

// The file of this name in the folder, its name compared ignoring ASCII case
// as Windows does; nullopt when there is none.
std::optional<std::filesystem::path> FindInFolder(const std::filesystem::path& folder, const std::string& name);

// Why the file cannot be rewritten (read-only, or not openable for writing,
// for instance while the game runs), or empty when it can. Changes nothing.
std::string WhyNotWritable(const std::filesystem::path& path);

// Writes the bytes to a temporary file beside `target` and moves it onto the
// target, which it replaces. False and *error when anything failed; the
// temporary file is gone then and the target as it was.
bool WriteFileThroughTemporary(const std::filesystem::path& target, const FileBytes& bytes, std::string* error);

// One line per check: "  ok: WHAT: FOUND" or "  differs: WHAT: expected E, found F".
void PrintChecks(const std::vector<ExecutableCheck>& checks, std::ostream& out);

#endif
