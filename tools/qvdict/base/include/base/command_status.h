// What every command of the tool shares at its start and end: its exit
// statuses, and the refusal of a game folder that is not there.
#ifndef QORVAN_TOOLS_QVDICT_BASE_COMMAND_STATUS_H
#define QORVAN_TOOLS_QVDICT_BASE_COMMAND_STATUS_H

#include <ostream>
#include <string>

namespace qvdict::base {

constexpr int kExitClean = 0;
constexpr int kExitFindings = 1;  // check: error-level findings; lookup: no translation
constexpr int kExitCannotRun = 2;

// False, with a message, when gameDir is no folder.
bool RequireFolder(const std::string& gameDir, std::ostream& err);

}  // namespace qvdict::base

#endif
