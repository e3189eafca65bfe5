// The game's executable and the files beside it, as install, uninstall and
// doctor find, read and replace them, and the words they use when a file
// cannot be changed.
#ifndef QORVAN_TOOLS_QVDICT_GAME_FILES_H
#define QORVAN_TOOLS_QVDICT_GAME_FILES_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_content.h"
#include "base/file_writing.h"
#include "file_io.h"
#include "game_executable.h"

namespace qvdict::player {

using FileBytes = std::vector<uint8_t>;

struct ExecutableFile {
    std::filesystem::path path;
    FileBytes bytes;
    GameExecutable game;
    // A symbolic link: its bytes are those of the file it names, linkTarget.
    bool link = false;
    std::filesystem::path linkTarget;
};

struct ExecutableSearch {
    std::vector<ExecutableFile> games;  // every *.exe that imports the game's sound device
    std::vector<std::string> others;    // "NAME: why it is not the game", for every other *.exe
    std::string soundDlls;              // the DLLs the builds import their sound device from, for people
};

// The *.exe files directly in the folder (any case of the ending), in name
// order, each read whole and recognised; links are followed for reading and
// marked; each recognised among `builds`.
ExecutableSearch FindGameExecutables(const std::filesystem::path& gameDir, const GameBuildList& builds);

// What a command was given: a game folder, or the game's executable itself.
struct GameTarget {
    std::filesystem::path folder;
    std::string exeName;  // empty: the folder's one game executable
};

// The folder and executable name `given` names, or nullopt after telling
// `err` that there is no such folder or file. exeOption: --exe NAME, or null.
std::optional<GameTarget> ResolveGameTarget(const std::string& given, const std::string* exeOption,
                                            std::ostream& err);

// Where install keeps the original executable, beside it.
std::filesystem::path BackupPath(const std::filesystem::path& executable);

// The lock file install and uninstall hold in the game's folder.
constexpr char kInstallLockName[] = "qvdict-install.lock";

// The game's folder held for a change, and the executable the change is for.
struct LockedGame {
    std::filesystem::path folder;
    FolderLock lock;
    ExecutableSearch search;
    const ExecutableFile* executable = nullptr;  // one of search.games
};

// Resolves `given` (and --exe NAME, or null) as ResolveGameTarget does, takes
// the folder's install lock, and chooses the game executable: the one named,
// or the only one. False after telling `err` why not: another install or
// uninstall holds the lock, the folder takes no new file, or there is no such
// executable (or more than one, listed with how to choose).
bool LockGameForChange(const std::string& given, const std::string* exeOption, const GameBuildList& builds,
                       const char* command, LockedGame* game, std::ostream& err);

// Refuses, telling `err` why, an executable that is a symbolic link: replacing
// it would put a file of its own in the link's place.
bool RefuseLinkedExecutable(const ExecutableFile& executable, const char* command, std::ostream& err);

// The file of this name in the folder, its name compared ignoring ASCII case
// as Windows does; nullopt when there is none.
std::optional<std::filesystem::path> FindInFolder(const std::filesystem::path& folder, const std::string& name);

enum class ReplaceResult { kReplaced, kNotReplaced, kNotReadBack };

// Writes `bytes` durably in place of the executable and reads them back.
// kNotReplaced after telling `err` (the file is as it was); kNotReadBack when
// the file does not read back as those bytes, for the caller to say what now.
ReplaceResult ReplaceExecutable(const ExecutableFile& executable, const FileBytes& bytes,
                                const std::filesystem::path& folder, std::ostream& err);

// "qvdict COMMAND [OPTIONS] 'FOLDER'", ready to paste.
std::string SuggestedCommand(const char* command, const std::filesystem::path& folder, const std::string& options = "");

// One line per check: "  ok: WHAT: FOUND" or "  differs: WHAT: expected E, found F".
void PrintChecks(const std::vector<ExecutableCheck>& checks, std::ostream& out);

}  // namespace qvdict::player

#endif
