// The game's dictionaries for a folder, and the game's answer for one line.
#ifndef QORVAN_TOOLS_QVDICT_GAME_LOOKUP_H
#define QORVAN_TOOLS_QVDICT_GAME_LOOKUP_H

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "folder/folder_scan.h"
#include "secdic.h"
#include "translation_lookup.h"

namespace qvdict::folder {

using DicPtr = std::unique_ptr<ISecDic>;

struct Dictionaries {
    DicPtr text;   // the comparison files
    DicPtr image;  // the shipped image
};

// Both dictionaries as the game loads them from gameDir.
Dictionaries LoadDictionariesOf(const std::filesystem::path& gameDir);

// The comparison files alone, as the game loads and exports them.
DicPtr LoadComparisonFiles(const std::filesystem::path& gameDir);

struct Answer {
    int32_t length = -1;  // of the translation; negative: none
    std::string translation;
    LookupStep step = LookupStep::kNone;
};

// What the game shows for the UTF-8 text (at most kKeyTextBytes) followed in
// the script by the 32 signed bytes; signedBytes null asks the plain entries
// only.
Answer AskTheGame(const Dictionaries& dics, const std::string& text, const uint8_t* signedBytes);

// Whether the game shows a translation for a journaled key (text and
// signature, or a plain text). An entry with an empty translation is a record
// moved in unfilled: the game shows an empty line, nothing is translated.
bool TranslatedNow(const Dictionaries& dics, const std::string& key);

// The same answers for many journaled keys at the cost of the image alone:
// the comparison files' entries are the corpus's (as the game applies them,
// an override replacing), asked in the game's order with the image's.
class JournalLookup {
public:
    JournalLookup(const Corpus& corpus, const std::filesystem::path& gameDir);

    // TranslatedNow's answer for the key. *known is false when the comparison
    // files give its source both an empty and another translation: which one
    // the game finds is its dictionary's choice, for TranslatedNow to ask.
    // Several threads may ask at once.
    bool TranslatedNow(std::string_view key, bool* known) const;
    // TranslatedNow for each of count keys (keyAt(i) the i-th), asked on
    // every core. Where the comparison files leave an answer to the game's
    // dictionary, the game's dictionaries are loaded and asked instead.
    std::vector<char> TranslatedNowEach(std::size_t count,
                                        const std::function<std::string_view(std::size_t)>& keyAt) const;

    // A journaled key as TranslatedNow asks it, for a caller that lets the
    // key's bytes go before the corpus is read: the hashes its forms are found
    // by among the corpus's sources, and the game's own keys for them, which
    // find them in the image and tell sources apart as its dictionaries do.
    struct AskedKey {
        uint64_t hash[2];        // the signed form, the plain text
        uint32_t gameKey[2][4];  // as hash
        bool isSigned, asked;    // asked false: the game never asks this key
    };
    static AskedKey Ask(std::string_view key);
    // TranslatedNowEach for keys so kept. Where the comparison files leave
    // an answer to the game's dictionary, keysAgain gives the keys, in order.
    std::vector<char> TranslatedNowEach(std::size_t count, const std::function<const AskedKey&(std::size_t)>& askedAt,
                                        const std::function<std::vector<std::string>()>& keysAgain) const;

private:
    // A key's two forms, as the game builds them in its key buffer.
    struct LineKey;
    int32_t ImageAnswer(const uint32_t key[4]) const;
    // The comparison files' answer from a source's history (null: none).
    int32_t TextAnswer(const SourceHistory* history, bool* known) const;
    // The history of a kept key's form (0 signed, 1 plain), or null.
    const SourceHistory* HistoryOf(const AskedKey& asked, int form) const;
    std::vector<char> EachOnEveryCore(std::size_t count,
                                      const std::function<bool(std::size_t, bool*)>& translatedNow,
                                      const std::function<std::vector<std::string>()>& keysAgain) const;
    // The image's records, key and length alone (its translations are not
    // needed to tell whether one is shown), sorted by key, found through the
    // buckets of the key's first word.
    struct ImageRecord {
        uint32_t key[4];
        int32_t length;
    };
    int32_t ImagePayloadBytes(const uint32_t key[4]) const;

    const Corpus& corpus_;
    std::filesystem::path gameDir_;
    std::vector<ImageRecord> image_;
    std::vector<uint32_t> buckets_;  // the first record of each bucket, and the end
    int bucketShift_ = 32;
    // An image holding one key twice answers as the store chooses: then the store is asked.
    DicPtr imageStore_;
};

}  // namespace qvdict::folder

#endif
