// stats: pairs, findings and the journal's coverage, per file and per script.
#include <iomanip>
#include <map>
#include <unordered_set>

#include "comparison_text.h"
#include "dictionary_files.h"
#include "folder_scan.h"
#include "game_lookup.h"
#include "journal_core.h"
#include "qvdict.h"
#include "text_report.h"

namespace fs = std::filesystem;

namespace {

// One tally serves a file, a script, the grand total and the image. A use fills only part of it:
// files get no journal counts, and the image gets only errors and warnings.
struct Counts {
    int pairs = 0, signedPairs = 0, plain = 0, overrides = 0, errors = 0, warnings = 0;
    int journaled = 0, translated = 0;  // the journal's lines, and those the game now translates
};

void CountPair(const KeptPair& pair, bool isOverride, Counts* counts) {
    ++counts->pairs;
    // The conditional picks the counter itself, not its value, so one increment lands on either
    // side and pairs stays equal to signedPairs plus plain.
    ++(HasContextSignature(pair.source.data(), int32_t(pair.source.size())) ? counts->signedPairs : counts->plain);
    counts->overrides += isOverride;
}

void CountFinding(const Finding& finding, Counts* counts) {
    // Whatever is not kError counts as a warning, so a further level would land there too.
    ++(finding.level == Level::kError ? counts->errors : counts->warnings);
}

// Matched by position with PairValues, and used both as text headings and as JSON keys: a column
// added or moved here needs the same change there.
const char* const kPairColumns[] = {"pairs", "signed", "plain", "overrides", "errors", "warnings"};
const char* const kJournalColumns[] = {"journaled", "translated", "missing"};

std::vector<int> PairValues(const Counts& c) {
    return {c.pairs, c.signedPairs, c.plain, c.overrides, c.errors, c.warnings};
}
// The third value is derived, not counted: 10 journaled and 7 translated give 3 missing.
std::vector<int> JournalValues(const Counts& c) { return {c.journaled, c.translated, c.journaled - c.translated}; }

// A null nameKey leaves the name out, as the total's row does; the journal fields follow the pair
// fields only when journal is true.
void JsonRow(std::ostream& out, const char* nameKey, const std::string& name, const Counts& c, bool journal) {
    out << "{";
    if (nameKey != nullptr) out << "\"" << nameKey << "\": " << JsonString(name) << ", ";
    std::vector<int> values = PairValues(c);
    for (std::size_t i = 0; i < values.size(); ++i) out << (i == 0 ? "\"" : ", \"") << kPairColumns[i] << "\": " << values[i];
    if (journal) {
        values = JournalValues(c);
        for (std::size_t i = 0; i < values.size(); ++i) out << ", \"" << kJournalColumns[i] << "\": " << values[i];
    }
    out << "}";
}

void TextRow(std::ostream& out, const std::string& name, const std::vector<int>& values) {
    out << std::left << std::setw(32) << name << std::right;
    for (int value : values) out << std::setw(11) << value;
    out << "\n";
}

void TextHeader(std::ostream& out, const char* first, bool journal) {
    out << std::left << std::setw(32) << first << std::right;
    for (const char* column : kPairColumns) out << std::setw(11) << column;
    if (journal) {
        for (const char* column : kJournalColumns) out << std::setw(11) << column;
    }
    out << "\n";
}

// For the text table only: the JSON report keeps the empty name as it is.
std::string ScriptName(const std::string& script) { return script.empty() ? "(before any script)" : script; }

}  // namespace

int StatsCommand(const std::string& gameDir, bool json, std::ostream& out, std::ostream& err) {
    if (!RequireFolder(gameDir, err)) return kExitCannotRun;
    const Corpus corpus = ReadCorpus(gameDir);
    std::vector<Counts> files(corpus.files.size());
    std::map<std::string, Counts> scripts;
    // A script's lines come together: its counts are looked up when it changes.
    std::string lastScript;
    Counts* lastCounts = nullptr;
    // Looking a script up also creates its row. The pointers handed out stay good while further
    // scripts are added, because a std::map never moves its elements; the journal pass below keeps
    // them for longer still.
    auto countsOf = [&](const std::string& script) {
        if (lastCounts == nullptr || script != lastScript) {
            lastScript = script;
            lastCounts = &scripts[script];
        }
        return lastCounts;
    };
    Counts total;
    for (std::size_t i = 0; i < corpus.files.size(); ++i) {
        for (const KeptPair& pair : corpus.kept[i]) {
            for (Counts* counts : {&files[i], countsOf(pair.script), &total}) {
                CountPair(pair, corpus.files[i].isOverride, counts);
            }
        }
    }
    Counts image;
    // A finding's order is the index of its file; the value just past the last file stands for the
    // image. With 5 files, order 2 is the third file and order 5 the image. Image findings reach
    // the total but no script row, so the total can exceed the sum of the rows.
    for (const Finding& finding : corpus.findings) {
        CountFinding(finding, &total);
        if (std::size_t(finding.order) == files.size()) {
            CountFinding(finding, &image);
        } else if (std::size_t(finding.order) < files.size()) {
            CountFinding(finding, &files[std::size_t(finding.order)]);
            // This can add a row for a script that has findings but no kept pair.
            CountFinding(finding, &scripts[finding.script]);
        }
    }
    // Coverage: each journaled key once, under the script it was journaled in.
    std::string journalBytes;
    // The result also decides the layout: without a journal its columns are left out rather than
    // shown as zeros.
    const bool haveJournal = ReadWhole(fs::path(gameDir) / kJournalFileName, &journalBytes);
    if (haveJournal) {
        struct Journaled {
            std::string_view key;
            Counts* script;
            bool translated;
        };
        // The keys are views that outlive the visit, so journalBytes must stay unchanged until the
        // last of them has been used.
        std::vector<Journaled> journaled;
        std::unordered_set<std::string_view> seen;
        bool known = true;
        {
            const JournalLookup lookup(corpus, gameDir);
            VisitJournalRecords(journalBytes, [&](const JournalRecordView& record) {
                // The first record of a key wins. A key journaled under script A and again under B
                // counts once, for A, and B gets no row from it because countsOf is not reached.
                if (!seen.insert(record.key).second) return;
                bool knownHere = true;
                journaled.push_back({record.key, countsOf(record.script), lookup.TranslatedNow(record.key, &knownHere)});
                // One key whose answer is not known here is enough to clear known for the whole
                // journal.
                known &= knownHere;
            });
        }
        // Where the comparison files leave the answer to the game's dictionary, it is asked.
        if (!known) {
            const Dictionaries dics = LoadDictionariesOf(gameDir);
            // Every line is asked again, not just the unknown ones, so all the answers counted
            // below come from the same lookup.
            for (Journaled& line : journaled) line.translated = TranslatedNow(dics, std::string(line.key));
        }
        for (const Journaled& line : journaled) {
            // Journal lines are credited to a script and the total; no file row takes part, which
            // is why the file table is printed without these columns.
            for (Counts* counts : {line.script, &total}) {
                ++counts->journaled;
                counts->translated += line.translated;
            }
        }
    }
    if (json) {
        out << "{\"files\": [";
        for (std::size_t i = 0; i < files.size(); ++i) {
            out << (i == 0 ? "\n  " : ",\n  ");
            JsonRow(out, "file", corpus.files[i].relative, files[i], false);
        }
        out << "\n], \"scripts\": [";
        // The first separator has no comma, so an empty map still gives a valid empty array.
        const char* separator = "\n  ";
        for (const auto& entry : scripts) {
            out << separator;
            JsonRow(out, "script", entry.first, entry.second, haveJournal);
            separator = ",\n  ";
        }
        out << "\n], \"total\": ";
        JsonRow(out, nullptr, "", total, haveJournal);
        out << ", \"image\": ";
        // A negative entry count means there is no image to report and becomes null; an image with
        // 0 entries still gets its object.
        if (corpus.imageEntries < 0) {
            out << "null}\n";
        } else {
            out << "{\"entries\": " << corpus.imageEntries << ", \"errors\": " << image.errors
                << ", \"warnings\": " << image.warnings << "}}\n";
        }
        // The errors counted above do not change the exit code: this command reports them and
        // succeeds.
        return kExitClean;
    }
    TextHeader(out, "file", false);
    for (std::size_t i = 0; i < files.size(); ++i) TextRow(out, corpus.files[i].relative, PairValues(files[i]));
    if (corpus.imageEntries >= 0) {
        out << kImageFileName << ": " << Counted(corpus.imageEntries, "entry", "entries") << ", "
            << Counted(image.errors, "error") << ", " << Counted(image.warnings, "warning") << "\n";
    }
    out << "\n";
    TextHeader(out, "script", haveJournal);
    for (const auto& entry : scripts) {
        std::vector<int> values = PairValues(entry.second);
        if (haveJournal) {
            for (int value : JournalValues(entry.second)) values.push_back(value);
        }
        TextRow(out, ScriptName(entry.first), values);
    }
    std::vector<int> values = PairValues(total);
    if (haveJournal) {
        for (int value : JournalValues(total)) values.push_back(value);
    }
    // The total closes the script table, so its values must follow the same columns, journal ones
    // included.
    TextRow(out, "total", values);
    if (!haveJournal) out << "\nno journal (" << kJournalFileName << "): no coverage to count\n";
    return kExitClean;
}
