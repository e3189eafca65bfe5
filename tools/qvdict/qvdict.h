// qvdict, the translators' tool: builds the dictionary image, checks the
// comparison files, looks a line up and lists what the journal still lacks,
// reading the game folder with the same code the game uses; and the players'
// install, uninstall and doctor of the game's folder.
#ifndef QORVAN_TOOLS_QVDICT_QVDICT_H
#define QORVAN_TOOLS_QVDICT_QVDICT_H

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

constexpr int kExitClean = 0;
constexpr int kExitFindings = 1;  // check: error-level findings; lookup: no translation
constexpr int kExitCannotRun = 2;

// What `check` reports for a game folder, in numbers.
struct ComparisonTotals {
    std::size_t files;
    int pairs;  // kept by the game's reader
    int errors, warnings;
};
ComparisonTotals CheckTotals(const std::string& gameDir);

// The text as a JSON string, quotes included; invalid UTF-8 as U+FFFD.
std::string JsonQuoted(const std::string& text);

// The whole command line after the program name.
int RunQvdict(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// outFile empty: the export's own name in gameDir.
int BuildCommand(const std::string& gameDir, const std::string& outFile, std::ostream& out, std::ostream& err);
int CheckCommand(const std::string& gameDir, bool json, std::ostream& out, std::ostream& err);
// afterHex null: no bytes given, only plain entries can match.
int LookupCommand(const std::string& gameDir, const std::string& text, const std::string* afterHex,
                  std::ostream& out, std::ostream& err);
int TodoCommand(const std::string& gameDir, std::ostream& out, std::ostream& err);
int DoctorCommand(const std::string& gameDir, bool json, std::ostream& out, std::ostream& err);
int InstallCommand(const std::string& gameDir, std::ostream& out, std::ostream& err);
int UninstallCommand(const std::string& gameDir, std::ostream& out, std::ostream& err);

#endif
