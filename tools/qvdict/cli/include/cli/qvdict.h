// qvdict, the translators' tool: builds the dictionary image, checks the
// comparison files, looks a line up, lists what the journal still lacks,
// merges filled-in journals and counts what is translated, reading the game
// folder with the same code the game uses; exchanges the translations with a
// team's tools; and the players' install and uninstall and doctor of the
// game's folder.
#ifndef QORVAN_TOOLS_QVDICT_CLI_QVDICT_H
#define QORVAN_TOOLS_QVDICT_CLI_QVDICT_H

#include <ostream>
#include <string>
#include <vector>

#include "base/command_status.h"
#include "game_build.h"

namespace qvdict::cli {

// The whole command line after the program name. install, uninstall and
// doctor recognise the game among `builds`.
int RunQvdict(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const GameBuildList& builds = kKnownGameBuildList);

}  // namespace qvdict::cli

#endif
