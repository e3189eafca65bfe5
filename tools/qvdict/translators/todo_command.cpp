// todo: the journaled lines the game still shows untranslated, ready to fill
// in, with suggestions when asked; then the lines players flagged.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <thread>

#include "context_signature.h"
#include "folder/flag_file.h"
#include "folder/folder_scan.h"
#include "folder/game_lookup.h"
#include "journal_core.h"
#include "line_flag.h"
#include "base/parallel_tasks.h"
#include "base/command_status.h"
#include "folder/journal_records.h"
#include "translators/translator_commands.h"
#include "suggest.h"
#include "base/text_report.h"
#include "base/utf8_path.h"

namespace qvdict::translators {

namespace fs = std::filesystem;

namespace {

// The list is written in pieces of about this many bytes.
constexpr std::size_t kOutputPiece = 64 * 1024;

// A record numbered as the journal numbers them, appended to *text in two
// halves: between its source line and its translation line may stand comment
// lines ("; ...\r\n" each), where the reader passes over them.
void AppendSourceLine(std::string* text, int number, std::string_view key) {
    char prefix[kMarkPrefixBytes + 1];
    PutMarkPrefix(prefix, kSourceMark, number);
    text->append(prefix).append(key).append("\r\n");
}

void AppendTranslationLine(std::string* text, int* number, std::string_view translation) {
    char prefix[kMarkPrefixBytes + 1];
    PutMarkPrefix(prefix, kTranslationMark, *number);
    text->append(prefix).append(translation).append("\r\n\r\n");
    *number = *number == kJournalCounterLimit ? 0 : *number + 1;
}

// Scores as "%.2f" writes them. Scores are ratios of small counts and come
// again and again: each is written once, then found by its bits.
class ScoreTexts {
public:
    std::string_view Of(double score) {
        uint64_t bits;
        std::memcpy(&bits, &score, sizeof bits);
        Entry& entry = entries_[bits * 0x9E3779B97F4A7C15ull >> (64 - kBits)];
        if (!entry.used || entry.bits != bits) {
            entry.length = std::snprintf(entry.text, sizeof entry.text, "%.2f", score);
            entry.bits = bits;
            entry.used = true;
        }
        return {entry.text, std::size_t(entry.length)};
    }

private:
    static constexpr int kBits = 10;
    struct Entry {
        uint64_t bits = 0;
        bool used = false;
        int length = 0;
        char text[16] = {};
    };
    std::vector<Entry> entries_ = std::vector<Entry>(std::size_t(1) << kBits);
};

// A line's suggestions, as comment lines, appended to *text.
void SuggestionComments(const Suggestions& found, ScoreTexts* scores, std::string* text) {
    for (int i = 0; i < found.count; ++i) {
        const Suggestion& s = found.list[i];
        text->append("; suggestion ").append(scores->Of(s.similarity));
        text->append(s.sameText ? " (same text)" : "").append(": ");
        text->append(TextOfKey(s.pair->source)).append(" \xE2\x86\x92 ").append(s.pair->translation).append("\r\n");
    }
}

void WritePiece(std::ostream& out, std::string* text, bool whole) {
    if (!whole && text->size() < kOutputPiece) return;
    out.write(text->data(), std::streamsize(text->size()));
    text->clear();
}

}  // namespace

int TodoCommand(const std::string& gameDir, bool suggest, std::ostream& out, std::ostream& err) {
    if (!base::RequireFolder(gameDir, err)) return base::kExitCannotRun;
    const fs::path journal = base::PathOf(gameDir) / kJournalFileName;
    base::FileContent bytes;
    bool readable = true;
    folder::FlagFile flags;
    int usable = base::kExitClean;
    // Each key once, with the script it was first journaled in, where they stand in the journal.
    struct Record {
        std::string_view key, script;
    };
    std::vector<Record> records;
    folder::Corpus corpus;
    // The comparison files read once, while the journal is read: the journal's
    // answers and the suggestions come from them. A journal found unusable
    // still waits for that reading to end.
    base::Diagnostic whyNot;
    const bool flagsRead = ReadFlagFile(base::PathOf(gameDir), &flags, &whyNot);
    base::RunInParallel(2, [&](std::size_t task) {
        if (task == 0) {
            corpus = ReadCorpus(base::PathOf(gameDir), folder::CorpusScan::kPairsOnly);
            return;
        }
        std::vector<base::Diagnostic> faults;
        // No journal yet: the game has shown no line untranslated, and nothing is to do.
        std::error_code missing;
        if (!fs::exists(journal, missing) && !missing) {
            usable = folder::JournalAndFlagsUsable(faults, "nothing listed", flagsRead, whyNot, err);
            return;
        }
        readable = folder::ReadJournalFile(journal, base::Utf8Of(journal), &bytes, &faults);
        if (!readable) return;
        usable = folder::JournalAndFlagsUsable(faults, "nothing listed", flagsRead, whyNot, err);
        if (usable != base::kExitClean) return;
        const std::size_t about = folder::JournalRecordsAbout(bytes.bytes());
        records.reserve(about);
        folder::VisitFirstRecords(
            bytes.bytes(),
            [&](const folder::JournalRecordView& record) {
                records.push_back({record.key, record.script});
            },
            about);
    });
    if (!readable) {
        err << "qvdict: " << base::Utf8Of(journal) << ": cannot read the journal\n";
        return base::kExitCannotRun;
    }
    if (usable != base::kExitClean) return usable;
    // The suggestions' index built while the journal's lines are looked up.
    std::vector<char> translated;
    std::unique_ptr<SuggestionIndex> index;
    base::RunInParallel(suggest ? 2 : 1, [&](std::size_t task) {
        if (task == 1) {
            index = std::make_unique<SuggestionIndex>(TranslatedSourcesOf(corpus));
            return;
        }
        const folder::JournalLookup lookup(corpus, base::PathOf(gameDir));
        translated = lookup.TranslatedNowEach(records.size(), [&](std::size_t i) { return records[i].key; });
    });
    std::vector<const Record*> untranslated;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!translated[i]) untranslated.push_back(&records[i]);
    }
    out << "; " << kJournalFileName << ": " << base::Counted(long(records.size()), "journaled line") << ", "
        << records.size() - untranslated.size() << " translated by the current files, " << untranslated.size()
        << " still untranslated\r\n\r\n";
    // The script comments as the journal writes them, so a filled list merges with its scripts.
    std::string script, text;
    ScoreTexts scores;
    int number = 0;
    const auto list = [&](std::size_t i, const Suggestions* found) {
        const Record* record = untranslated[i];
        if (!record->script.empty() && record->script != script) {
            script = record->script;
            text.append("; ").append(script).append("\r\n\r\n");
        }
        AppendSourceLine(&text, number, record->key);
        if (found != nullptr) SuggestionComments(*found, &scores, &text);
        AppendTranslationLine(&text, &number, "");
        WritePiece(out, &text, false);
    };
    if (suggest) {
        std::vector<std::string_view> keys;
        keys.reserve(untranslated.size());
        for (const Record* record : untranslated) keys.push_back(record->key);
        index->SuggestEach(keys, std::thread::hardware_concurrency(),
                           [&](std::size_t first, const Suggestions* found, std::size_t count) {
                               for (std::size_t i = 0; i < count; ++i) list(first + i, &found[i]);
                           });
    } else {
        for (std::size_t i = 0; i < untranslated.size(); ++i) list(i, nullptr);
    }
    WritePiece(out, &text, true);
    if (flags.lines.empty()) return base::kExitClean;

    // Each flagged line once, under its script, with the translation the player saw.
    std::set<std::string> flagged;
    out << "; " << kFlagFileName << ": " << base::Counted(long(flags.lines.size()), "flag") << "\r\n\r\n";
    script.clear();
    for (const folder::FlaggedLine& flag : flags.lines) {
        if (!flagged.insert(flag.key).second) continue;
        if (flag.script != script && !flag.script.empty()) out << "; " << flag.script << "\r\n\r\n";
        script = flag.script;
        AppendSourceLine(&text, number, flag.key);
        if (!flag.place.empty()) text.append("; flagged at ").append(flag.place).append("\r\n");
        AppendTranslationLine(&text, &number, flag.translation);
        WritePiece(out, &text, true);
    }
    return base::kExitClean;
}

}  // namespace qvdict::translators
