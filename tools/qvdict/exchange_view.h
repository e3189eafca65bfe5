// A game folder seen as export writes it and import changes it: one entry per
// key the game keeps, with the translation the game shows, the pairs an
// imported translation goes to, and the journal's records not yet
// translated. Read with the game's own reader (ReadCorpus), so that what is
// kept and what is shown are decided as check and the game decide them.
#ifndef QORVAN_TOOLS_QVDICT_EXCHANGE_VIEW_H
#define QORVAN_TOOLS_QVDICT_EXCHANGE_VIEW_H

#include <filesystem>
#include <map>
#include <unordered_map>
#include <string>
#include <vector>

#include "exchange_entry.h"
#include "folder_scan.h"
#include "review_mark.h"

// A pair an imported translation is written to.
struct PairAt {
    std::size_t file;  // in FolderView::corpus.files
    const PairLayout* pair;
};

struct KeyView {
    std::string key;       // the source as the files hold it, signature included
    ExchangeEntry entry;   // as export writes it
    // Where the game's translation comes from: the override that wins, or
    // every definition of the ordinary files. Empty for a journal record.
    std::vector<PairAt> targets;
    bool reviewMarked = false;               // on any target
    bool conflict = false;                   // the ordinary files disagree
    std::vector<std::string> fuzzyReasons;   // besides the review mark
    std::string script;                      // where a journal record was made
};

struct FolderView {
    Corpus corpus;
    std::vector<std::string> bytes;                // of each comparison file
    std::vector<std::vector<PairLayout>> layouts;  // of each file, as corpus.kept
    std::vector<KeyView> keys;                     // in file and line order, the journal's records last
    std::unordered_map<std::string, std::size_t> byKey;
    std::vector<std::string> leftOut;              // keys no PO or CSV can hold, with where and why
};

// False, with the reason in *error, when a file cannot be read.
bool ReadFolderView(const std::filesystem::path& gameDir, FolderView* view, std::string* error);

// The reason given for a key a player flagged in the game.
constexpr char kFlaggedInGame[] = "flagged in game";

// Makes the entry fuzzy for a reason besides the review mark, shown to the
// translator as a developer comment. Import keeps a review mark as it is
// while such a reason stands.
void AddFuzzyReason(KeyView* key, const std::string& reason);

// The key an entry names: the source, and "//" and the context when it has one.
std::string KeyOf(const ExchangeEntry& entry);

#endif
