/*
 * Gathers one entry per key of a game folder, with its translation, notes, places and reasons for
 * doubt. Keys come in three stages: the pairs of the folder's files, sorted by place; journal
 * records still untranslated; and flagged lines that have no entry yet. The order matters, since a
 * later stage skips what an earlier one covers. The index by key is built at the end, when
 * positions no longer change. After a failure the view may be partly filled.
 */
#include "exchange_view.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "comparison_text.h"
#include "context_signature.h"
#include "flag_file.h"
#include "game_lookup.h"
#include "journal_core.h"
#include "line_flag.h"
#include "text_report.h"

namespace fs = std::filesystem;

namespace {

// A signature that does not parse stays in the source and the context stays empty, so KeyOf still
// gives the same key back. text is used only after HasContextSignature has accepted the key,
// because the subtraction wraps for a shorter one.
void SplitKey(const std::string& key, ExchangeEntry* entry) {
    uint8_t signature[kSignedBytes];
    const std::size_t text = key.size() - kContextSignatureLength;
    if (HasContextSignature(key.data(), int32_t(key.size())) && ParseContextSignature(key.data() + text, signature)) {
        entry->source = key.substr(0, text);
        // The two characters skipped are the "//" that KeyOf puts back.
        entry->context = key.substr(text + 2);
    } else {
        entry->source = key;
    }
}

void AddUnique(const std::string& text, std::vector<std::string>* list) {
    if (!text.empty() && std::find(list->begin(), list->end(), text) == list->end()) list->push_back(text);
}

}  // namespace

std::string KeyOf(const ExchangeEntry& entry) {
    return entry.context.empty() ? entry.source : entry.source + "//" + entry.context;
}

// Keeps the flag, the list of reasons and the comment a translator sees in step. A review mark
// sets the flag without a reason.
void AddFuzzyReason(KeyView* key, const std::string& reason) {
    key->fuzzyReasons.push_back(reason);
    key->entry.developerComments.push_back(reason);
    key->entry.fuzzy = true;
}

bool ReadFolderView(const fs::path& gameDir, FolderView* view, std::string* error) {
    view->corpus = ReadCorpus(gameDir);
    const Corpus& corpus = view->corpus;
    // The pointers lead into view->layouts, and the keys' targets keep them. Changing a layout
    // vector after this loop would leave those targets dangling.
    std::vector<std::unordered_map<int, const PairLayout*>> bySourceLine(corpus.files.size());
    view->bytes.resize(corpus.files.size());
    view->layouts.resize(corpus.files.size());
    for (std::size_t i = 0; i < corpus.files.size(); ++i) {
        if (!ReadWhole(corpus.files[i].path, &view->bytes[i])) {
            *error = corpus.files[i].relative + ": cannot read the file";
            return false;
        }
        view->layouts[i] = ReadPairLayouts(view->bytes[i]);
        // The corpus and the layouts come from two separate reads and are joined by line number
        // below, which needs the same pairs in both.
        if (view->layouts[i].size() != corpus.kept[i].size()) {
            *error = corpus.files[i].relative + ": the file changed while it was read; run again";
            return false;
        }
        for (const PairLayout& pair : view->layouts[i]) bySourceLine[i][pair.sourceLine] = &pair;
    }
    const auto at = [&](const KeptPair& definition) {
        const std::size_t file = std::size_t(definition.file);
        return PairAt{file, bySourceLine[file].at(definition.line)};
    };
    const auto where = [&corpus](const KeptPair& definition) { return Where(PlaceOf(corpus, definition)); };

    struct Ordered {
        std::size_t file;
        int line;
        std::size_t key;
    };
    std::vector<Ordered> order;
    order.reserve(corpus.sources.size());
    view->keys.reserve(corpus.sources.size());
    for (const SourceHistory& history : corpus.sources) {
        // A replaced key shows its last definition. Otherwise the first ordinary one stands for
        // the key, and the others are compared with it.
        const KeptPair& shown = history.replaced() ? history.last() : history.ordinary().front();
        KeyView key;
        key.key = std::string(history.source());
        SplitKey(key.key, &key.entry);
        key.entry.translation = shown.translation;
        if (FirstInvalidUtf8(key.key) != std::string::npos || FirstInvalidUtf8(shown.translation) != std::string::npos) {
            view->leftOut.push_back(where(shown) + ": not valid UTF-8, which PO and CSV files cannot hold; left "
                                                         "out (qvdict check shows where)");
            continue;
        }
        if (history.replaced()) {
            // Just the definition shown is a target here, though the locations below list the
            // ordinary ones and the other overrides too.
            key.targets.push_back(at(history.last()));
        } else {
            for (const KeptPair& definition : history.ordinary()) {
                key.targets.push_back(at(definition));
                // One differing translation is enough: A, A, B is a conflict.
                key.conflict |= definition.translation != shown.translation;
            }
        }
        for (const PairAt& target : key.targets) {
            key.reviewMarked |= target.pair->reviewMarked;
            for (const std::string& note : target.pair->notes) AddUnique(note, &key.entry.translatorComments);
        }
        key.entry.fuzzy = key.reviewMarked;
        for (const Definitions& definitions : {history.ordinary(), history.overrides()}) {
            for (const KeptPair& definition : definitions) {
                AddUnique(definition.script, &key.entry.developerComments);
                key.entry.locations.push_back(where(definition));
            }
        }
        if (key.conflict) {
            std::string reason =
                "the ordinary files give different translations and the game may show either; import the one to keep:";
            for (const KeptPair& definition : history.ordinary()) {
                // The reason holds line breaks; PoWriter gives each of its lines a "#. " of its
                // own.
                reason += "\n  " + where(definition) + ": " + std::string(definition.translation);
            }
            AddFuzzyReason(&key, reason);
        }
        const KeptPair& first = history.ordinary().empty() ? history.overrides().front() : history.ordinary().front();
        // keys.size() is the position the key is about to take, so this must come before the push.
        // Keys left out above get no place in order.
        order.push_back({std::size_t(first.file), first.line, view->keys.size()});
        view->keys.push_back(std::move(key));
    }
    std::sort(order.begin(), order.end(), [](const Ordered& a, const Ordered& b) {
        return a.file != b.file ? a.file < b.file : a.line < b.line;
    });
    std::vector<KeyView> sorted;
    sorted.reserve(order.size());
    // Moving the keys leaves their targets valid, as these point into the layouts. Journal and
    // flagged keys are added after the sort and so stay behind the files' keys.
    for (const Ordered& entry : order) sorted.push_back(std::move(view->keys[entry.key]));
    view->keys = std::move(sorted);

    // The journal's records the game still shows untranslated, as todo counts them.
    std::string journal;
    if (ReadWhole(gameDir / kJournalFileName, &journal)) {
        Dictionaries dics;
        std::set<std::string> seen;
        for (const JournalRecord& record : ReadJournalRecords(journal)) {
            // A key goes into seen even if a later test drops it, so its repeats are not tested
            // again.
            if (corpus.sources.Find(record.key) != nullptr || !seen.insert(record.key).second) continue;
            if (FirstInvalidUtf8(record.key) != std::string::npos) continue;
            // Loaded at the first record that needs them, so a journal with nothing new does not
            // load the dictionaries.
            if (!dics.text) dics = LoadDictionariesOf(gameDir);
            if (TranslatedNow(dics, record.key)) continue;
            KeyView key;
            key.key = record.key;
            key.script = record.script;
            SplitKey(key.key, &key.entry);
            AddUnique(record.script, &key.entry.developerComments);
            key.entry.locations.push_back(std::string(kJournalFileName) + ":" + std::to_string(record.sourceLine));
            view->keys.push_back(std::move(key));
        }
    }

    // A line a player flagged: its entry is fuzzy until the flag file is cleared.
    FlagFile flags;
    if (!ReadFlagFile(gameDir, &flags, error)) return false;
    const FlaggedKeys flagged(flags);
    std::set<std::string> listed;  // the keys that have an entry besides the files'
    for (KeyView& key : view->keys) {
        if (flagged.Holds(key.key)) AddFuzzyReason(&key, kFlaggedInGame);
        // Keys from the files have at least one target; those without came from the journal.
        if (key.targets.empty()) listed.insert(key.key);
    }
    // A flagged line no file defines and the journal does not list: one
    // entry to translate, however often it was flagged.
    for (const FlaggedLine& flag : flags.lines) {
        // The insert comes last in the condition, so a key is listed just when it is about to get
        // its entry, and a repeated flag then fails here.
        if (corpus.sources.Find(flag.key) != nullptr || corpus.sources.Find(TextOfKey(flag.key)) != nullptr ||
            FirstInvalidUtf8(flag.key) != std::string::npos || !listed.insert(flag.key).second) {
            continue;
        }
        KeyView key;
        key.key = flag.key;
        key.script = flag.script;
        SplitKey(key.key, &key.entry);
        AddUnique(flag.script, &key.entry.developerComments);
        key.entry.locations.push_back(std::string(kFlagFileName) + ":" + std::to_string(flag.line));
        AddFuzzyReason(&key, kFlaggedInGame);
        view->keys.push_back(std::move(key));
    }
    view->byKey.reserve(view->keys.size());
    // The map holds positions in keys, so it has to follow the sort and the additions; reordering
    // keys later would make it wrong.
    for (std::size_t i = 0; i < view->keys.size(); ++i) view->byKey.emplace(view->keys[i].key, i);
    return true;
}
