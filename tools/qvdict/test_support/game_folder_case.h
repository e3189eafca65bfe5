// Game folders for qvdict's install, uninstall and doctor tests: made under
// the temporary folder, filled with generated executables and DLLs, taken
// whole as snapshots before and after a command, removed afterwards.
#ifndef QORVAN_TOOLS_QVDICT_GAME_FOLDER_CASE_H
#define QORVAN_TOOLS_QVDICT_GAME_FOLDER_CASE_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game_build.h"
#include "pe_fixture.h"

using Bytes = std::vector<uint8_t>;
// Every file under a folder by its relative path, with its bytes; a read-only
// file's path carries " (read-only)", a link's " (link to TARGET)", a folder's
// a final "/", a pipe's or device's " (special)", these without bytes.
using Snapshot = std::map<std::string, Bytes>;

constexpr char kGame[] = "Game.exe";
constexpr char kBackup[] = "Game.exe.qorvan-backup";

// The known build's executable, changed by `change` first when given.
Bytes Original(const std::function<void(PeFixture&)>& change = nullptr);
// What install must make of an original: the sound DLL's name rewritten
// where a search of the bytes finds it, and a checksum the header holds
// recomputed.
Bytes Installed(const Bytes& original);
Bytes Text(const std::string& text);
// One of our DLLs as this build makes it: an i386 DLL exporting `ordinal`
// with the product's version resource naming `fileName`; changed by `change`
// first when given.
Bytes OurDll(const std::string& fileName, uint16_t ordinal = 1,
             const std::function<void(PeFixture&)>& change = nullptr);

void SetReadOnly(const std::filesystem::path& path, bool readOnly);
Snapshot Take(const std::filesystem::path& folder);
std::string Describe(const Snapshot& snapshot);

struct Result {
    int code;
    std::string out, err;
};

class GameFolderCase {
public:
    // name: UTF-8, as are the relative paths and the command's arguments.
    explicit GameFolderCase(const std::string& name);
    ~GameFolderCase();
    GameFolderCase(const GameFolderCase&) = delete;
    GameFolderCase& operator=(const GameFolderCase&) = delete;

    // relative: '/'-separated; its folders are made.
    void Write(const std::string& relative, const Bytes& bytes) const;
    // qvdict COMMAND FOLDER [options], FOLDER this one unless `dir` is given,
    // recognising the game among `builds`.
    Result Run(const std::string& command, const std::vector<std::string>& options = {},
               const std::string& dir = "", const GameBuildList& builds = kKnownGameBuildList) const;
    const std::filesystem::path& Dir() const { return dir_; }

private:
    void Remove() const;
    std::filesystem::path dir_;
};

// The folder a player has before installing: the game, qorvan.dll, a readme.
void Base(const GameFolderCase& folder, const Bytes& game);

#endif
