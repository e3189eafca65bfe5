#include "exchange_view.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "comparison_text.h"
#include "context_signature.h"
#include "flag_file.h"
#include "game_lookup.h"
#include "journal_core.h"
#include "line_flag.h"
#include "text_report.h"

namespace fs = std::filesystem;

namespace {

void SplitKey(const std::string& key, ExchangeEntry* entry) {
    uint8_t signature[kSignedBytes];
    const std::size_t text = key.size() - kContextSignatureLength;
    if (HasContextSignature(key.data(), int32_t(key.size())) && ParseContextSignature(key.data() + text, signature)) {
        entry->source = key.substr(0, text);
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

void AddFuzzyReason(KeyView* key, const std::string& reason) {
    key->fuzzyReasons.push_back(reason);
    key->entry.developerComments.push_back(reason);
    key->entry.fuzzy = true;
}

bool ReadFolderView(const fs::path& gameDir, FolderView* view, std::string* error) {
    view->corpus = ReadCorpus(gameDir, CorpusScan::kPairsOnly);
    const Corpus& corpus = view->corpus;
    for (const Finding& finding : corpus.findings) {
        if (finding.rule == Rule::kUnreadableFile) {
            *error = finding.place.file + ": cannot read the file";
            return false;
        }
    }
    view->layouts.resize(corpus.files.size());
    for (std::size_t i = 0; i < corpus.files.size(); ++i) {
        view->layouts[i].reserve(corpus.kept[i].size());
        for (const KeptPair& pair : corpus.kept[i]) view->layouts[i].push_back(LayoutOf(corpus.texts[i], pair));
    }
    const auto at = [&](const KeptPair& definition) {
        const std::size_t file = std::size_t(definition.file);
        return PairAt{file, &view->layouts[file][std::size_t(&definition - corpus.kept[file].data())]};
    };

    // Each key at its first definition, so that the keys come in file and line order.
    view->keys.reserve(corpus.sources.size());
    for (const std::vector<KeptPair>& pairs : corpus.kept) {
        for (const KeptPair& pair : pairs) {
            const SourceHistory& history = *corpus.sources.Find(pair.source);
            const KeptPair& first = history.ordinary().empty() ? history.overrides().front() : history.ordinary().front();
            if (&first != &pair) continue;
            const KeptPair& shown = history.replaced() ? history.last() : history.ordinary().front();
            KeyView key;
            key.key = std::string(history.source());
            SplitKey(key.key, &key.entry);
            key.entry.translation = std::string(shown.translation);
            if (FirstInvalidUtf8(key.key) != std::string::npos || FirstInvalidUtf8(shown.translation) != std::string::npos) {
                view->leftOut.push_back(Where(PlaceOf(corpus, shown)) +
                                        ": not valid UTF-8, which PO and CSV files cannot hold; left out (qvdict check "
                                        "shows where)");
                continue;
            }
            if (history.replaced()) {
                key.targets.push_back(at(history.last()));
            } else {
                for (const KeptPair& definition : history.ordinary()) {
                    key.targets.push_back(at(definition));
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
                    key.entry.locations.push_back(Where(PlaceOf(corpus, definition)));
                }
            }
            if (key.conflict) {
                std::string reason =
                    "the ordinary files give different translations and the game may show either; import the one to keep:";
                for (const KeptPair& definition : history.ordinary()) {
                    reason += "\n  " + Where(PlaceOf(corpus, definition)) + ": ";
                    reason += definition.translation;
                }
                AddFuzzyReason(&key, reason);
            }
            view->keys.push_back(std::move(key));
        }
    }

    // The journal's records the game still shows untranslated, as todo counts them.
    std::string journal;
    if (ReadWhole(gameDir / kJournalFileName, &journal)) {
        std::vector<JournalRecord> missing;
        std::unordered_set<std::string> seen;
        bool known = true;
        {
            const JournalLookup lookup(corpus, gameDir);
            for (JournalRecord& record : ReadJournalRecords(journal)) {
                if (corpus.sources.Find(record.key) != nullptr || !seen.insert(record.key).second) continue;
                if (FirstInvalidUtf8(record.key) != std::string::npos) continue;
                bool knownHere = true;
                if (lookup.TranslatedNow(record.key, &knownHere) && knownHere) continue;
                known &= knownHere;
                missing.push_back(std::move(record));
            }
        }
        // Where the comparison files leave the answer to the game's dictionary, it is asked.
        Dictionaries dics;
        if (!known) dics = LoadDictionariesOf(gameDir);
        for (const JournalRecord& record : missing) {
            if (!known && TranslatedNow(dics, record.key)) continue;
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
        if (key.targets.empty()) listed.insert(key.key);
    }
    // A flagged line no file defines and the journal does not list: one
    // entry to translate, however often it was flagged.
    for (const FlaggedLine& flag : flags.lines) {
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
    for (std::size_t i = 0; i < view->keys.size(); ++i) view->byKey.emplace(view->keys[i].key, i);
    return true;
}
