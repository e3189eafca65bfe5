// todo: the journaled lines the game still shows untranslated, ready to fill
// in, with suggestions when asked; then the lines players flagged.
#include <cstdio>
#include <memory>
#include <set>

#include "context_signature.h"
#include "flag_file.h"
#include "folder_scan.h"
#include "game_lookup.h"
#include "journal_core.h"
#include "line_flag.h"
#include "qvdict.h"
#include "suggest.h"
#include "text_report.h"
#include "utf8_path.h"

namespace fs = std::filesystem;

namespace {

std::string TextOf(const std::string& key) {
    return HasContextSignature(key.data(), int32_t(key.size()))
               ? key.substr(0, key.size() - std::size_t(kContextSignatureLength))
               : key;
}

// A record numbered as the journal numbers them, with comment lines between
// its source and its translation line, where the reader passes over them.
void WriteRecord(std::ostream& out, int* number, const std::string& key, const std::vector<std::string>& comments,
                 const std::string& translation) {
    char counter[16];
    std::snprintf(counter, sizeof counter, "%04d", *number);
    out << kSourceMark << counter << kSourceMark << key << "\r\n";
    for (const std::string& comment : comments) out << "; " << comment << "\r\n";
    out << kTranslationMark << counter << kTranslationMark << translation << "\r\n\r\n";
    *number = *number == kJournalCounterLimit ? 0 : *number + 1;
}

std::vector<std::string> SuggestionComments(SuggestionIndex* index, const std::string& key) {
    std::vector<std::string> comments;
    for (const Suggestion& s : index->Suggest(key)) {
        char score[16];
        std::snprintf(score, sizeof score, "%.2f", s.similarity);
        comments.push_back(std::string("suggestion ") + score + (s.sameText ? " (same text)" : "") + ": " +
                           TextOf(s.pair->source) + " \xE2\x86\x92 " + s.pair->translation);
    }
    return comments;
}

}  // namespace

int TodoCommand(const std::string& gameDir, bool suggest, std::ostream& out, std::ostream& err) {
    if (!RequireFolder(gameDir, err)) return kExitCannotRun;
    const fs::path journal = PathOf(gameDir) / kJournalFileName;
    FileContent bytes;
    std::vector<std::string> faults;
    if (!ReadJournalFile(journal, Utf8Of(journal), &bytes, &faults)) {
        err << "qvdict: " << Utf8Of(journal) << ": cannot read the journal\n";
        return kExitCannotRun;
    }
    FlagFile flags;
    const int usable = JournalAndFlagsUsable(gameDir, faults, "nothing listed", &flags, err);
    if (usable != kExitClean) return usable;
    // Each key once, with the script it was first journaled in.
    std::vector<const JournalRecord*> records;
    std::set<std::string> seen;
    const std::vector<JournalRecord> all = ReadJournalRecords(bytes.bytes());
    for (const JournalRecord& record : all) {
        if (seen.insert(record.key).second) records.push_back(&record);
    }
    // The comparison files read once: the journal's answers and the suggestions come from them.
    const Corpus corpus = ReadCorpus(PathOf(gameDir), CorpusScan::kPairsOnly);
    std::vector<const JournalRecord*> untranslated;
    bool known = true;
    {
        const JournalLookup lookup(corpus, PathOf(gameDir));
        for (const JournalRecord* record : records) {
            bool knownHere = true;
            if (!lookup.TranslatedNow(record->key, &knownHere)) untranslated.push_back(record);
            known &= knownHere;
        }
    }
    // Where the comparison files leave the answer to the game's dictionary, it is asked.
    if (!known) {
        const Dictionaries dics = LoadDictionariesOf(PathOf(gameDir));
        untranslated.clear();
        for (const JournalRecord* record : records) {
            if (!TranslatedNow(dics, record->key)) untranslated.push_back(record);
        }
    }
    std::unique_ptr<SuggestionIndex> index;
    if (suggest) index = std::make_unique<SuggestionIndex>(TranslatedSourcesOf(corpus));
    out << "; " << kJournalFileName << ": " << Counted(long(records.size()), "journaled line") << ", "
        << records.size() - untranslated.size() << " translated by the current files, " << untranslated.size()
        << " still untranslated\r\n\r\n";
    // The script comments as the journal writes them, so a filled list merges with its scripts.
    std::string script;
    int number = 0;
    for (const JournalRecord* record : untranslated) {
        if (!record->script.empty() && record->script != script) {
            script = record->script;
            out << "; " << script << "\r\n\r\n";
        }
        WriteRecord(out, &number, record->key,
                    index ? SuggestionComments(index.get(), record->key) : std::vector<std::string>(), "");
    }
    if (flags.lines.empty()) return kExitClean;

    // Each flagged line once, under its script, with the translation the player saw.
    std::set<std::string> flagged;
    out << "; " << kFlagFileName << ": " << Counted(long(flags.lines.size()), "flag") << "\r\n\r\n";
    script.clear();
    for (const FlaggedLine& flag : flags.lines) {
        if (!flagged.insert(flag.key).second) continue;
        if (flag.script != script && !flag.script.empty()) out << "; " << flag.script << "\r\n\r\n";
        script = flag.script;
        std::vector<std::string> comments;
        if (!flag.place.empty()) comments.push_back("flagged at " + flag.place);
        WriteRecord(out, &number, flag.key, comments, flag.translation);
    }
    return kExitClean;
}
