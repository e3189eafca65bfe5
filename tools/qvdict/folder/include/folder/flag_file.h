// The lines players flagged with Shift+F2, as the tool reads text_flag.txt
// (its format: qorvan/msgloop/line_flag.h).
#ifndef QORVAN_TOOLS_QVDICT_FLAG_FILE_H
#define QORVAN_TOOLS_QVDICT_FLAG_FILE_H

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostic.h"

namespace qvdict::folder {

struct FlaggedLine {
    std::string key;          // signed, as the journal writes it
    std::string translation;  // what the player saw; empty: the source
    std::string script;       // empty before any script comment
    std::string place;        // the place comment's text: where and when; empty without one
    int line;                 // of the source line, from 1
};

struct FlagFile {
    bool present = false;  // false: no file, nothing flagged
    std::vector<FlaggedLine> lines;  // in file order, a key flagged twice twice
};

// False, with a message, when the file is there but cannot be read.
bool ReadFlagFile(const std::filesystem::path& gameDir, FlagFile* flags, base::Diagnostic* problem);

// Which keys of the comparison files a flag concerns: a signed key the one
// flagged, a plain key every flagged line of its text, since the game shows a
// plain pair wherever a signed line of its text has no pair of its own.
class FlaggedKeys {
public:
    explicit FlaggedKeys(const FlagFile& flags);
    bool Holds(std::string_view key) const;

private:
    std::set<std::string, std::less<>> keys_, texts_;
};

}  // namespace qvdict::folder

#endif
