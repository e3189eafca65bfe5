// The players' commands on the game's folder: install, uninstall and doctor,
// each recognising the game among `builds`.
#ifndef QORVAN_TOOLS_QVDICT_PLAYER_PLAYER_COMMANDS_H
#define QORVAN_TOOLS_QVDICT_PLAYER_PLAYER_COMMANDS_H

#include <ostream>
#include <string>

#include "game_build.h"

namespace qvdict::player {

int DoctorCommand(const std::string& gameDir, bool json, const GameBuildList& builds, std::ostream& out,
                  std::ostream& err);
// What install is told besides the game: --exe NAME (null: the folder's one
// game executable) and --replace-backup.
struct InstallOptions {
    const std::string* exe = nullptr;
    bool replaceBackup = false;
};
// gameDir: the game's folder, or its executable.
int InstallCommand(const std::string& gameDir, const InstallOptions& options, const GameBuildList& builds,
                   std::ostream& out, std::ostream& err);
int UninstallCommand(const std::string& gameDir, const std::string* exe, const GameBuildList& builds,
                     std::ostream& out, std::ostream& err);

}  // namespace qvdict::player

#endif
