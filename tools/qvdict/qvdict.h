// qvdict, the translators' tool: builds the dictionary image, checks the
// comparison files, looks a line up, lists what the journal still lacks,
// merges filled-in journals and counts what is translated, reading the game
// folder with the same code the game uses; and the players' install and
// uninstall and doctor of the game's folder.
#ifndef QORVAN_TOOLS_QVDICT_QVDICT_H
#define QORVAN_TOOLS_QVDICT_QVDICT_H

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "game_build.h"

constexpr int kExitClean = 0;
constexpr int kExitFindings = 1;  // check: error-level findings; lookup: no translation
constexpr int kExitCannotRun = 2;

// What `check` reports for a game folder, in numbers.
struct ComparisonTotals {
    std::size_t files = 0;
    int pairs = 0;          // kept by the game's reader
    int errors = 0, warnings = 0;  // in the comparison files
    int imageEntries = -1;         // in mes_chs.bin as the game reads it; -1 without the file
    int imageErrors = 0, imageWarnings = 0;
};
ComparisonTotals CheckTotals(const std::string& gameDir);

// The whole command line after the program name. install, uninstall and
// doctor recognise the game among `builds`.
int RunQvdict(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const GameBuildList& builds = kKnownGameBuildList);

// outFile empty: the export's own name in gameDir.
int BuildCommand(const std::string& gameDir, const std::string& outFile, std::ostream& out, std::ostream& err);
int CheckCommand(const std::string& gameDir, bool json, std::ostream& out, std::ostream& err);
// afterHex null: no bytes given, only plain entries can match.
int LookupCommand(const std::string& gameDir, const std::string& text, const std::string* afterHex,
                  std::ostream& out, std::ostream& err);
int TodoCommand(const std::string& gameDir, bool suggest, std::ostream& out, std::ostream& err);
int MergeCommand(const std::vector<std::string>& journals, const std::string& into, std::ostream& out,
                 std::ostream& err);
// formatName null: the format from the file's extension.
int ExportCommand(const std::string& gameDir, const std::string& outFile, const std::string* formatName,
                  std::ostream& out, std::ostream& err);
// into null: mes_chs/imported.txt.
int ImportCommand(const std::string& file, const std::string& gameDir, const std::string* formatName,
                  const std::string* into, std::ostream& out, std::ostream& err);
// htmlFile null: no progress page.
int StatsCommand(const std::string& gameDir, bool json, const std::string* htmlFile, std::ostream& out,
                 std::ostream& err);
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

// For the commands: false, with a message, when gameDir is no folder.
bool RequireFolder(const std::string& gameDir, std::ostream& err);

// For the commands that count with the journal and the flag file, once both
// are read (the flag file by ReadFlagFile, which gave flagsRead and whyNot):
// the journal's faults told with what is not done for them (exit status 1),
// or why the flag file cannot be read (2). kExitClean when both can be used.
int JournalAndFlagsUsable(const std::vector<std::string>& journalFaults, const char* notDone, bool flagsRead,
                          const std::string& whyNot, std::ostream& err);

#endif
