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
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "exchange_entry.h"
#include "folder/flag_file.h"
#include "folder/folder_scan.h"
#include "folder/review_mark.h"
#include "base/view_set.h"

namespace qvdict::exchange {

struct KeyView {
    enum class Origin : uint8_t { kFiles, kJournal, kFlagFile };
    std::string_view key;  // the source as the files hold it, signature included
    // Where the key is defined; null for a line of the journal or the flag file.
    const folder::SourceHistory* history = nullptr;
    const folder::KeptPair* shown = nullptr;  // the pair whose translation the game shows
    std::string_view script;          // where a line of the journal or the flag file was made
    int line = 0;                     // that line
    Origin origin = Origin::kFiles;
    bool conflict = false;  // the ordinary files disagree: fuzzy until import resolves it
    bool flagged = false;   // a player flagged it: fuzzy until the flag file is cleared

    // The translation the game shows; empty where no file defines the key.
    std::string_view translation() const { return shown == nullptr ? std::string_view() : shown->translation(); }
};

class FolderView {
public:
    folder::Corpus corpus;
    std::vector<KeyView> keys;         // in file and line order, the journal's records last
    std::vector<std::string> leftOut;  // keys no PO or CSV can hold, with where and why

    // False, with the reason told in err, when a file cannot be read.
    bool Read(const std::filesystem::path& gameDir, std::ostream& err);

    // The key's entry in keys; null when none has it.
    const KeyView* Find(std::string_view key) const;

    // Where the game's translation of a key defined in the files comes from,
    // and where an imported one goes: the override that wins, or every
    // definition of the ordinary files.
    folder::Definitions Targets(const KeyView& key) const;

    // The notes above the key's targets, each once, in *notes; whether any
    // target is marked for review. With layouts, each target's layout there,
    // in the order of Targets.
    bool Annotations(const KeyView& key, std::vector<std::string_view>* notes,
                     std::vector<folder::PairLayout>* layouts = nullptr) const;

    // The entry export writes for the key, into *entry (whose lists keep
    // their room), valid until the next call.
    void Describe(const KeyView& key, ExchangeEntryView* entry) const;

private:
    base::FileContent journalBytes_;
    std::vector<folder::JournalRecordView> journal_;  // the records keys view, in journalBytes_
    folder::FlagFile flags_;
    std::vector<uint32_t> keyOfSource_;  // by the source's place in corpus.sources
    // The keys no file defines (the journal's and the flag file's), each once,
    // and each one's place in keys.
    base::ViewSet lines_;
    std::vector<std::size_t> keyOfLine_;
    mutable std::string conflict_;  // the text of the conflict Describe gave last
};

// The reason given for a key a player flagged in the game.
constexpr char kFlaggedInGame[] = "flagged in game";

// The context of a signed key: its signature's 64 digits after "//"; empty
// for a plain key (one whose "//" and digits are no signature is plain).
std::string_view ContextOfKey(std::string_view key);

}  // namespace qvdict::exchange

#endif
