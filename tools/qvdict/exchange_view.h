// A game folder seen as export writes it and import changes it: one entry per
// key the game keeps, with the translation the game shows, the pairs an
// imported translation goes to, and the journal's records not yet
// translated. Read with the game's own reader (ReadCorpus), so that what is
// kept and what is shown are decided as check and the game decide them.
//
// The view copies no text: keys, translations, scripts and notes are seen
// where the folder's bytes hold them, and an entry is described only when
// it is written or compared.
#ifndef QORVAN_TOOLS_QVDICT_EXCHANGE_VIEW_H
#define QORVAN_TOOLS_QVDICT_EXCHANGE_VIEW_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "exchange_entry.h"
#include "flag_file.h"
#include "folder_scan.h"
#include "review_mark.h"

struct KeyView {
    std::string_view key;          // the source as the files hold it, signature included
    std::string_view translation;  // the one the game shows; empty where no file defines the key
    // Where the key is defined; null for a line of the journal or the flag file.
    const SourceHistory* history = nullptr;
    const KeptPair* shown = nullptr;  // the pair whose translation the game shows
    ExchangeLocation record{};        // the journal's or the flag file's line, where no file defines the key
    std::string_view script;          // where that line was made
    bool conflict = false;                  // the ordinary files disagree
    std::vector<std::string> fuzzyReasons;  // besides the review mark
};

class FolderView {
public:
    Corpus corpus;
    std::vector<KeyView> keys;         // in file and line order, the journal's records last
    std::vector<std::string> leftOut;  // keys no PO or CSV can hold, with where and why

    // False, with the reason in *error, when a file cannot be read.
    bool Read(const std::filesystem::path& gameDir, std::string* error);

    // The key's entry in keys; null when none has it.
    const KeyView* Find(std::string_view key) const;

    // Where the game's translation of a key defined in the files comes from,
    // and where an imported one goes: the override that wins, or every
    // definition of the ordinary files.
    Definitions Targets(const KeyView& key) const;

    // The notes above the key's targets, each once, in *notes; whether any
    // target is marked for review.
    bool Annotations(const KeyView& key, std::vector<std::string_view>* notes) const;

    // The entry export writes for the key, into *entry (whose lists keep their room).
    void Describe(const KeyView& key, ExchangeEntryView* entry) const;

private:
    std::vector<JournalRecord> journal_;  // the records keys view
    FlagFile flags_;
    std::vector<uint32_t> keyOfSource_;  // by the source's place in corpus.sources
    std::unordered_map<std::string_view, std::size_t> keyOfLine_;  // the journal's and the flag file's
};

// The reason given for a key a player flagged in the game.
constexpr char kFlaggedInGame[] = "flagged in game";

// The key an entry names: the source, and "//" and the context when it has one.
std::string KeyOf(const ExchangeEntry& entry);

#endif
