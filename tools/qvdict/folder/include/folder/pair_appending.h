// The pairs merge and import add to a comparison file: numbered, notes and
// review mark above each, a blank line after it, with the file's own line
// ends (CR LF in a new file). A pair with a script goes at
// the end, under its script's comment; one without goes where no script
// comment is above it (the readers give a pair the last one above it): before
// the file's first script comment, or at the end of a file that has none.
#ifndef QORVAN_TOOLS_QVDICT_PAIR_APPENDING_H
#define QORVAN_TOOLS_QVDICT_PAIR_APPENDING_H

#include <string>
#include <string_view>
#include <vector>

namespace qvdict::folder {

struct AddedPair {
    std::string_view script;  // the script it was journaled under; empty for none
    std::string_view key, translation;
    std::vector<std::string_view> notes;
    bool marked = false;  // for review
};

// A comparison file's bytes (none for a new file) with the pairs added.
std::string WithPairsAdded(std::string bytes, const std::vector<AddedPair>& pairs);

}  // namespace qvdict::folder

#endif
