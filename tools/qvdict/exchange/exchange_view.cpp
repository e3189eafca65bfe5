/*
 * Merges the pairs of a game folder, its journal and its flag file into one list of keys, and
 * turns a key into an entry for exchange. Read has to come first: it loads the corpus, then
 * appends keys from the files, the journal and the flag file in that order, filling the index
 * tables that Find relies on. Targets picks the definitions a key's translation comes from,
 * Annotations gathers their notes, and Describe adds places and the reasons for fuzziness. Keys
 * hold pointers into the corpus, so it must stay unchanged while they are in use.
 */
#include "exchange_view.h"

#include <algorithm>

#include "comparison_text.h"
#include "context_signature.h"
#include "folder/game_lookup.h"
#include "journal_core.h"
#include "line_flag.h"
#include "base/text_report.h"
#include "base/view_set.h"

namespace qvdict::exchange {

namespace fs = std::filesystem;

namespace {

// Marks a source that got no entry in keys, so that index 0 stays usable for the first key.
constexpr uint32_t kNoKey = UINT32_MAX;

// A key's source and context, or the key whole.
void SplitKey(std::string_view key, ExchangeEntryView* entry) {
    entry->context = ContextOfKey(key);
    entry->source = entry->context.empty() ? key : TextOfKey(key);
}

// Keeps first-seen order and skips empty text. The list holds views, so the text must outlive it.
void AddUnique(std::string_view text, std::vector<std::string_view>* list) {
    if (!text.empty() && std::find(list->begin(), list->end(), text) == list->end()) list->push_back(text);
}

}  // namespace

// Gives an empty view when the key does not end in a signature that parses. The result otherwise
// points into the key's own bytes and lives no longer than they do.
std::string_view ContextOfKey(std::string_view key) {
    uint8_t signature[kSignedBytes];
    // For a key shorter than a signature this subtraction wraps round; the value is used after
    // HasContextSignature has accepted the key.
    const std::size_t text = key.size() - kContextSignatureLength;
    if (!HasContextSignature(key.data(), int32_t(key.size())) || !ParseContextSignature(key.data() + text, signature)) {
        return {};
    }
    return key.substr(text + 2);
}

// Fails, with a message on err, for an unreadable file or a flag file that cannot be read. A
// journal that cannot be read is passed over, and pairs with invalid UTF-8 go to leftOut without
// stopping the read.
bool FolderView::Read(const fs::path& gameDir, std::ostream& err) {
    corpus = ReadCorpus(gameDir, folder::CorpusScan::kPairsOnly);
    for (const rules::Finding& finding : corpus.findings) {
        if (finding.id == rules::Rule::kUnreadableFile) {
            err << "qvdict: " << finding.place.file << ": cannot read the file\n";
            return false;
        }
    }
    // An empty set has no first element to take the address of. Otherwise sources are reached by
    // offset from this pointer, and Find turns a pointer back into the same offset.
    const folder::SourceHistory* const firstSource = corpus.sources.size() == 0 ? nullptr : &*corpus.sources.begin();
    keyOfSource_.assign(corpus.sources.size(), kNoKey);

    // Each key at its first definition, so that the keys come in file and line
    // order: the order the sources were first read in, but where an override
    // file read before an ordinary one has it.
    const auto firstOf = [](const folder::SourceHistory& history) -> const folder::KeptPair& {
        return history.ordinary().empty() ? history.overrides().front() : history.ordinary().front();
    };
    const auto before = [&](uint32_t a, uint32_t b) {
        const folder::KeptPair& first = firstOf(firstSource[a]);
        const folder::KeptPair& other = firstOf(firstSource[b]);
        // Within one file the address decides, which relies on pairs being stored in the order
        // they were read.
        return first.file != other.file ? first.file < other.file : &first < &other;
    };
    // Those in place come in order; the others, few, are sorted in among them.
    std::vector<uint32_t> order, late;
    order.reserve(corpus.sources.size());
    for (uint32_t i = 0; i < corpus.sources.size(); ++i) {
        const folder::SourceHistory& history = firstSource[i];
        // With an override in file 2 and the first ordinary definition in file 5, the source was
        // met at 2 but belongs at 5: 5 < 2 is false, so it goes to late.
        const bool inPlace = history.ordinary().empty() || history.overrides().empty() ||
                             history.ordinary().front().file < history.overrides().front().file;
        (inPlace ? order : late).push_back(i);
    }
    if (!late.empty()) {
        std::sort(late.begin(), late.end(), before);
        std::vector<uint32_t> merged(order.size() + late.size());
        // Both ranges must already be sorted by the same comparison; order is, because its sources
        // were taken in reading order.
        std::merge(order.begin(), order.end(), late.begin(), late.end(), merged.begin(), before);
        order.swap(merged);
    }
    keys.reserve(order.size());
    for (const uint32_t source : order) {
        const folder::SourceHistory& history = firstSource[source];
        const folder::KeptPair& shown = history.replaced() ? history.last() : history.ordinary().front();
        if (base::FirstInvalidUtf8(history.source()) != std::string_view::npos ||
            base::FirstInvalidUtf8(shown.translation()) != std::string_view::npos) {
            leftOut.push_back(base::Where(PlaceOf(corpus, shown)) +
                              ": not valid UTF-8, which PO and CSV files cannot hold; left out (qvdict check "
                              "shows where)");
            // keyOfSource_ keeps kNoKey for this source, so Find reports it as absent.
            continue;
        }
        KeyView key;
        key.key = history.source();
        key.history = &history;
        key.shown = &shown;
        // An override settles the translation, so differences matter just among ordinary
        // definitions. Translations A, A, B compare as equal, equal, different, and the one
        // difference sets conflict.
        if (!history.replaced()) {
            for (const folder::KeptPair& definition : history.ordinary()) {
                key.conflict |= definition.translation() != shown.translation();
            }
        }
        keyOfSource_[source] = uint32_t(keys.size());
        keys.push_back(key);
    }
    // Keys from this index on have no history and are found through lines_ instead of
    // keyOfSource_.
    const std::size_t fromFiles = keys.size();

    // The journal's records the game still shows untranslated, as todo counts them.
    if (journalBytes_.Read(gameDir / kJournalFileName)) {
        std::vector<folder::JournalRecordView> records;  // each key no file defines, once
        const std::size_t about = folder::JournalRecordsAbout(journalBytes_.bytes());
        records.reserve(about);
        folder::VisitFirstRecords(
            journalBytes_.bytes(),
            [&](const folder::JournalRecordView& record) {
                if (corpus.sources.Find(record.key) != nullptr) return;
                // Invalid UTF-8 is dropped here without an entry in leftOut, unlike a pair from
                // the files.
                if (base::FirstInvalidUtf8(record.key) == std::string_view::npos) records.push_back(record);
            },
            about);
        const folder::JournalLookup lookup(corpus, gameDir);
        // One answer per record, at the same index as in records.
        const std::vector<char> translated =
            lookup.TranslatedNowEach(records.size(), [&](std::size_t i) { return records[i].key; });
        journal_.reserve(records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (!translated[i]) journal_.push_back(records[i]);
        }
        keys.reserve(keys.size() + journal_.size());
        for (const folder::JournalRecordView& record : journal_) {
            KeyView key;
            key.key = record.key;
            key.script = record.script;
            key.line = record.sourceLine;
            key.origin = KeyView::Origin::kJournal;
            keys.push_back(key);
        }
    }
    // A line a player flagged: its entry is fuzzy until the flag file is cleared.
    base::Diagnostic problem;
    if (!ReadFlagFile(gameDir, &flags_, &problem)) {
        err << "qvdict: " << base::TextOf(problem) << "\n";
        return false;
    }
    const folder::FlaggedKeys flagged(flags_);
    lines_.Reserve(keys.size() - fromFiles);
    keyOfLine_.reserve(keys.size() - fromFiles);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        keys[i].flagged = flagged.Holds(keys[i].key);
        if (keys[i].history == nullptr && lines_.Insert(keys[i].key)) keyOfLine_.push_back(i);
    }
    // A flagged line no file defines and the journal does not list: one
    // entry to translate, however often it was flagged.
    for (const folder::FlaggedLine& flag : flags_.lines) {
        // Insert stands last because it changes lines_; a flag turned down by an earlier test must
        // not take a slot there without an index in keyOfLine_. The second lookup also skips a
        // flag whose text without its context is defined in a file.
        if (corpus.sources.Find(flag.key) != nullptr || corpus.sources.Find(TextOfKey(flag.key)) != nullptr ||
            base::FirstInvalidUtf8(flag.key) != std::string::npos || !lines_.Insert(flag.key)) {
            continue;
        }
        KeyView key;
        key.key = flag.key;
        key.script = flag.script;
        key.line = flag.line;
        key.origin = KeyView::Origin::kFlagFile;
        key.flagged = true;
        // Taken before the push, the size is the index the new key will get.
        keyOfLine_.push_back(keys.size());
        keys.push_back(key);
    }
    return true;
}

// A source the files define is answered from keyOfSource_ alone, even when it was left out. The
// pointer is into keys and is good until that vector changes.
const KeyView* FolderView::Find(std::string_view key) const {
    if (const folder::SourceHistory* history = corpus.sources.Find(key)) {
        const uint32_t index = keyOfSource_[std::size_t(history - &*corpus.sources.begin())];
        return index == kNoKey ? nullptr : &keys[index];
    }
    const std::size_t line = lines_.Find(key);
    return line == base::ViewSet::kNone ? nullptr : &keys[keyOfLine_[line]];
}

// For a replaced key the range is built on the address of key.shown, so the KeyView must outlive
// the result; do not pass a temporary.
folder::Definitions FolderView::Targets(const KeyView& key) const {
    if (key.history == nullptr) return {nullptr, 0};
    return key.history->replaced() ? folder::Definitions(&key.shown, 1) : key.history->ordinary();
}

// Returns whether one or more targets carry a review mark. Both lists are cleared first, and a key
// without history leaves them empty. Layouts may be null; otherwise it gets one layout per target,
// in the order of Targets.
bool FolderView::Annotations(const KeyView& key, std::vector<std::string_view>* notes,
                             std::vector<folder::PairLayout>* layouts) const {
    notes->clear();
    if (layouts != nullptr) layouts->clear();
    bool marked = false;
    for (const folder::KeptPair& target : Targets(key)) {
        folder::PairLayout pair = LayoutOf(corpus.texts[std::size_t(target.file)].bytes(), target);
        marked |= pair.reviewMarked;
        // Notes are read before the layout is moved away below.
        for (const std::string_view note : pair.notes) AddUnique(note, notes);
        if (layouts != nullptr) layouts->push_back(std::move(pair));
    }
    return marked;
}

// The entry can be reused from key to key, since its lists are emptied before they are filled. Its
// conflict comment is a view of conflict_, which the next call overwrites, so finish with one
// entry before describing another and do not share a FolderView between threads here.
void FolderView::Describe(const KeyView& key, ExchangeEntryView* entry) const {
    SplitKey(key.key, entry);
    entry->translation = key.translation();
    // Annotations must stay first: it fills translatorComments, and a true value to its left would
    // skip the call.
    entry->fuzzy = Annotations(key, &entry->translatorComments) || key.conflict || key.flagged;
    entry->developerComments.clear();
    entry->locations.clear();
    if (key.history != nullptr) {
        // Overridden ordinary definitions are listed too, although their translations are not the
        // ones shown.
        for (const folder::Definitions& definitions : {key.history->ordinary(), key.history->overrides()}) {
            for (const folder::KeptPair& definition : definitions) {
                AddUnique(definition.script(), &entry->developerComments);
                entry->locations.push_back({corpus.files[std::size_t(definition.file)].relative, definition.line});
            }
        }
    } else {
        AddUnique(key.script, &entry->developerComments);
        entry->locations.push_back({key.origin == KeyView::Origin::kJournal ? kJournalFileName : kFlagFileName, key.line});
    }
    // Why the entry is fuzzy besides a review mark, for the translator to read.
    conflict_.clear();
    if (key.conflict) {
        conflict_ = "the ordinary files give different translations and the game may show either; import the one to keep:";
        for (const folder::KeptPair& definition : key.history->ordinary()) {
            conflict_ += "\n  " + base::Where(PlaceOf(corpus, definition)) + ": ";
            conflict_ += definition.translation();
        }
        // Added once the text is complete, because appending to conflict_ afterwards could move
        // its bytes from under the view.
        entry->developerComments.push_back(conflict_);
    }
    if (key.flagged) entry->developerComments.push_back(kFlaggedInGame);
}

}  // namespace qvdict::exchange
