// The team's round trip: the folder exported for a team's tools, and the
// edited file brought back.
#ifndef QORVAN_TOOLS_QVDICT_EXCHANGE_EXCHANGE_COMMANDS_H
#define QORVAN_TOOLS_QVDICT_EXCHANGE_EXCHANGE_COMMANDS_H

#include <ostream>
#include <string>

namespace qvdict::exchange {

// formatName null: the format from the file's extension.
int ExportCommand(const std::string& gameDir, const std::string& outFile, const std::string* formatName,
                  std::ostream& out, std::ostream& err);
// into null: mes_chs/imported.txt.
int ImportCommand(const std::string& file, const std::string& gameDir, const std::string* formatName,
                  const std::string* into, std::ostream& out, std::ostream& err);

}  // namespace qvdict::exchange

#endif
