// The translators' commands over a game folder: the image Shift+F9 would
// export, the check of the comparison files, one line looked up, what the
// journal still lacks, filled journals merged, and the counts of progress.
#ifndef QORVAN_TOOLS_QVDICT_TRANSLATORS_TRANSLATOR_COMMANDS_H
#define QORVAN_TOOLS_QVDICT_TRANSLATORS_TRANSLATOR_COMMANDS_H

#include <ostream>
#include <string>
#include <vector>

namespace qvdict::translators {

// outFile empty: the export's own name in gameDir.
int BuildCommand(const std::string& gameDir, const std::string& outFile, std::ostream& out, std::ostream& err);
int CheckCommand(const std::string& gameDir, bool json, std::ostream& out, std::ostream& err);
// afterHex null: no bytes given, only plain entries can match.
int LookupCommand(const std::string& gameDir, const std::string& text, const std::string* afterHex,
                  std::ostream& out, std::ostream& err);
int TodoCommand(const std::string& gameDir, bool suggest, std::ostream& out, std::ostream& err);
int MergeCommand(const std::vector<std::string>& journals, const std::string& into, std::ostream& out,
                 std::ostream& err);
// htmlFile null: no progress page.
int StatsCommand(const std::string& gameDir, bool json, const std::string* htmlFile, std::ostream& out,
                 std::ostream& err);

}  // namespace qvdict::translators

#endif
