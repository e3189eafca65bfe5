// stats: pairs, findings and the journal's coverage, per file and per script.
#include <algorithm>
#include <iomanip>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include <fstream>

#include "comparison_text.h"
#include "coverage.h"
#include "dictionary_files.h"
#include "folder/flag_file.h"
#include "progress_page.h"
#include "folder/folder_scan.h"
#include "folder/game_lookup.h"
#include "journal_core.h"
#include "base/json_report.h"
#include "base/parallel_tasks.h"
#include "base/command_status.h"
#include "folder/journal_records.h"
#include "translators/translator_commands.h"
#include "folder/review_mark.h"
#include "base/text_report.h"
#include "base/utf8_path.h"
#include "folder/folder_listing.h"

namespace qvdict::translators {

namespace fs = std::filesystem;

namespace {

// One row of the report. The same struct serves files, scripts, the total and the image, but the
// journal and flag numbers are filled in for scripts and the total alone.
struct Counts {
    int pairs = 0, signedPairs = 0, plain = 0, overrides = 0, errors = 0, warnings = 0;
    int journaled = 0, translated = 0;  // the journal's lines, and those the game now translates
    int flags = 0;                      // distinct lines flagged in the game
};

// A pair is either signed or plain, so those two add up to pairs; an override is counted on top. A
// signed pair in an override file raises pairs, signedPairs and overrides by one each.
void CountPair(bool isSigned, bool isOverride, Counts* counts) {
    ++counts->pairs;
    ++(isSigned ? counts->signedPairs : counts->plain);
    counts->overrides += isOverride;
}

// Whatever is not an error counts as a warning.
void CountFinding(const rules::Finding& finding, Counts* counts) {
    ++(finding.level == base::Level::kError ? counts->errors : counts->warnings);
}

// A script's lines come together: its entry is looked up when it changes.
class ScriptEntries {
public:
    // The map must outlive this object. Adding to a std::map does not move its elements, so last_
    // stays good while new scripts come in; erasing the entry it points at would break it.
    explicit ScriptEntries(std::map<std::string, Counts>* scripts) : scripts_(scripts) {}
    Counts* Of(std::string_view script) {
        // The std::string key is built only when the script changes. A script that comes back
        // later finds its old entry and goes on counting there.
        if (last_ == nullptr || script != last_->first) last_ = &*scripts_->try_emplace(std::string(script)).first;
        return &last_->second;
    }

private:
    std::map<std::string, Counts>* scripts_;
    std::map<std::string, Counts>::value_type* last_ = nullptr;
};

// Each file's kept pairs, returned as corpus.files, into their scripts and the total.
std::vector<Counts> CountPairs(const folder::Corpus& corpus, std::map<std::string, Counts>* scripts, Counts* total) {
    // One slot per file, even for a file without pairs, so that an index into corpus.files is good
    // here too; the findings are later sorted to their files by it.
    std::vector<Counts> files(corpus.files.size());
    ScriptEntries entries(scripts);
    for (std::size_t i = 0; i < corpus.files.size(); ++i) {
        for (const folder::KeptPair& pair : corpus.kept[i]) {
            const bool isSigned = HasContextSignature(pair.source.data(), int32_t(pair.source.size()));
            // Each pair goes into three rows at once, so the files' pairs and the scripts' pairs
            // both add up to the total.
            for (Counts* counts : {&files[i], entries.Of(pair.script()), total}) {
                CountPair(isSigned, corpus.files[i].isOverride, counts);
            }
        }
    }
    return files;
}

// The journal's keys, each once as first written, kept as asked: its bytes
// are let go behind the visit, before the folder's are all in.
struct JournaledLines {
    // What is left of a journal record once its bytes are gone: the key in the form the lookup
    // asks for, and the place of its script with its length in characters.
    struct Line {
        folder::JournalLookup::AskedKey asked;
        MissingLines::Line line;
    };
    std::vector<Line> lines;
    std::vector<std::pair<std::size_t, std::string>> named;  // the keys FlaggedNames holds, by their place
    std::vector<std::string> scripts;                        // as MissingLines's
};

// records: about how many (JournalRecordsAbout).
JournaledLines KeepJournaledLines(const base::FileContent& journal, std::size_t records,
                                  const folder::FlagFile& flags) {
    JournaledLines kept;
    const std::string_view bytes = journal.bytes();
    const base::ViewSet flagNames = FlaggedNames(flags);
    kept.lines.reserve(records);
    folder::VisitFirstRecords(
        bytes,
        [&](const folder::JournalRecordView& record) {
            // A name is added whenever it differs from the one before, not once per script: A, B,
            // A gives three entries. Nothing is counted apart for that, since ScriptEntries brings
            // equal names back to one row.
            if (kept.scripts.empty() || record.script != kept.scripts.back()) kept.scripts.emplace_back(record.script);
            // lines.size() is taken before the push below, so it is the place this very line is
            // about to get. StatsCommand uses it as an index into the lookup's results.
            if (flagNames.size() != 0 && flagNames.Contains(record.key))
                kept.named.emplace_back(kept.lines.size(), record.key);
            // The current script is the last one in scripts, which cannot be empty after the step
            // above.
            kept.lines.push_back({folder::JournalLookup::Ask(record.key),
                                  {uint32_t(kept.scripts.size() - 1), SourceCharacters(record.key)}});
        },
        records);
    return kept;
}

// The pairs marked for review are a share of the progress, counted there once.
const char* const kPairColumns[] = {"pairs", "signed", "plain", "overrides", "errors", "warnings"};
const char* const kJournalColumns[] = {"journaled", "translated", "missing"};

// The order must be that of kPairColumns: headers and JSON names are matched to these values by
// position alone.
std::vector<int> PairValues(const Counts& c) {
    return {c.pairs, c.signedPairs, c.plain, c.overrides, c.errors, c.warnings};
}
// In the order of kJournalColumns. Missing is derived, not counted: 10 journaled and 7 translated
// give 3.
std::vector<int> JournalValues(const Counts& c) { return {c.journaled, c.translated, c.journaled - c.translated}; }

// Which column groups a row has: the journal's with a journal, the flags with a flag file.
struct Columns {
    bool journal, flags;
};

// One row: its name under nameKey (none for the total), then its columns.
base::JsonValue JsonRow(const char* nameKey, const std::string& name, const Counts& c, Columns columns) {
    // Starts as an object, so that a row is never null even before its first column is set.
    base::JsonValue row = base::JsonValue::object();
    if (nameKey != nullptr) row[nameKey] = name;
    std::vector<int> values = PairValues(c);
    for (std::size_t i = 0; i < values.size(); ++i) row[kPairColumns[i]] = values[i];
    if (columns.journal) {
        values = JournalValues(c);
        for (std::size_t i = 0; i < values.size(); ++i) row[kJournalColumns[i]] = values[i];
    }
    if (columns.flags) row["flags"] = c.flags;
    return row;
}

// Each measure's count per share, into row.
void JsonShares(const ShareCounts& counts, base::JsonValue* row) {
    for (const char* measure : {"lines", "characters"}) {
        const long long* values = measure[0] == 'l' ? counts.lines : counts.characters;
        // Taken by reference, so the shares filled in below land in the caller's row.
        base::JsonValue& shares = (*row)[measure] = base::JsonValue::object();
        for (Share share : kAllShares) shares[ShareName(share)] = values[int(share)];
    }
}

// A row of progress per file and per script, one at a time: a game has thousands of scripts.
void WriteProgress(const folder::Corpus& corpus, const Coverage& coverage, base::JsonWriter* json) {
    // Expects the caller to have an object open. Each End closes the innermost level still open,
    // so the last one here closes progress itself.
    json->BeginObject("progress");
    json->BeginArray("files");
    for (std::size_t i = 0; i < coverage.files.size(); ++i) {
        base::JsonValue row = {{"file", corpus.files[i].relative}};
        JsonShares(coverage.files[i], &row);
        json->Value(row);
    }
    json->End();
    json->BeginArray("scripts");
    for (const auto& entry : coverage.scripts) {
        base::JsonValue row = {{"script", entry.first}};
        JsonShares(entry.second, &row);
        json->Value(row);
    }
    json->End();
    base::JsonValue total = base::JsonValue::object();
    JsonShares(coverage.total, &total);
    json->Value("total", total);
    json->End();
}

// For the text report only; the JSON keeps the empty name.
std::string ScriptName(const std::string& script) { return script.empty() ? "(before any script)" : script; }

// Lists scripts and the total; progress per file is found only in the JSON and on the page.
void TextProgress(std::ostream& out, const Coverage& coverage) {
    out << "\n" << std::left << std::setw(32) << "progress (lines, characters)" << std::right;
    for (Share share : kAllShares) out << std::setw(24) << ShareLabel(share);
    out << "\n";
    auto row = [&out](const std::string& name, const ShareCounts& counts) {
        out << std::left << std::setw(32) << name << std::right;
        for (Share share : kAllShares) {
            // The two widths, 11 and 13, add up to the 24 of the share's heading, which keeps both
            // numbers under it.
            out << std::setw(11) << counts.lines[int(share)] << std::setw(13) << counts.characters[int(share)];
        }
        out << "\n";
    };
    for (const auto& entry : coverage.scripts) row(ScriptName(entry.first), entry.second);
    row("total", coverage.total);
}

// The widths must match those in TextHeader. setw sets a minimum, so a long name pushes its row to
// the right and is not cut; it also lapses after one output, while left and right stay in force
// and are therefore switched in each row.
void TextRow(std::ostream& out, const std::string& name, const std::vector<int>& values) {
    out << std::left << std::setw(32) << name << std::right;
    for (int value : values) out << std::setw(11) << value;
    out << "\n";
}

void TextHeader(std::ostream& out, const char* first, Columns columns) {
    out << std::left << std::setw(32) << first << std::right;
    for (const char* column : kPairColumns) out << std::setw(11) << column;
    if (columns.journal) {
        for (const char* column : kJournalColumns) out << std::setw(11) << column;
    }
    if (columns.flags) out << std::setw(11) << "flags";
    out << "\n";
}

// Tests the same flags in the same order as TextHeader, so that each value falls under its
// heading.
std::vector<int> RowValues(const Counts& counts, Columns columns) {
    std::vector<int> values = PairValues(counts);
    if (columns.journal) {
        for (int value : JournalValues(counts)) values.push_back(value);
    }
    if (columns.flags) values.push_back(counts.flags);
    return values;
}


}  // namespace

// Reads folder, image and journal side by side, then adds findings, journal and flags one after
// the other, and last writes the page, the JSON or the text. Errors found in the files are
// counted, not reflected in the exit status: only unusable input or a page that cannot be written
// ends in anything but kExitClean.
int StatsCommand(const std::string& gameDir, bool json, const std::string* htmlFile, std::ostream& out,
                 std::ostream& err) {
    if (!base::RequireFolder(gameDir, err)) return base::kExitCannotRun;
    if (htmlFile != nullptr) {
        // Asked before anything is read, because the page is opened with trunc further down and
        // would empty a game file named by mistake.
        const std::string gameFile = folder::GameFileAt(base::PathOf(gameDir), base::PathOf(*htmlFile));
        if (!gameFile.empty()) {
            err << "qvdict: " << *htmlFile << " is " << gameFile
                << ", which the progress page never replaces; choose another file\n";
            return base::kExitCannotRun;
        }
    }
    // Coverage: each journaled key once, under the script it was journaled in.
    const fs::path journal = base::PathOf(gameDir) / kJournalFileName;
    bool haveJournal = false;
    folder::FlagFile flags;
    base::Diagnostic whyNot;
    // Read before the tasks start, since two of them use flags. A failure is only remembered here
    // and judged together with the journal's faults.
    const bool flagsRead = ReadFlagFile(base::PathOf(gameDir), &flags, &whyNot);
    int usable = base::kExitClean;
    JournaledLines journaled;
    std::optional<folder::JournalLookup> lookup;
    // The keys in the journal's order, read again where the lookup needs them whole.
    const auto keysAgain = [&] {
        // Visits the records just as KeepJournaledLines does, so that the key at index i belongs
        // to journaled.lines[i]. If the journal cannot be read this time, the list comes back
        // empty.
        std::vector<std::string> keys;
        base::FileContent bytes;
        std::vector<base::Diagnostic> faults;
        if (!folder::ReadJournalFile(journal, base::Utf8Of(journal), &bytes, &faults)) return keys;
        folder::VisitFirstRecords(bytes.bytes(),
                                  [&](const folder::JournalRecordView& record) { keys.emplace_back(record.key); });
        return keys;
    };
    folder::Corpus corpus;
    std::vector<Counts> files;
    std::map<std::string, Counts> scripts;
    Counts total;
    Coverage coverage;
    // The journal is read, and the image loaded, while the folder is; what
    // the folder's pairs alone give is counted while the journal is still read.
    std::error_code error;
    // Asked once for both tasks that depend on it: a journal that was read then surely has a
    // lookup to go with it.
    const bool journalThere = fs::exists(journal, error);
    // The tasks need no lock because each writes its own variables: the first corpus, files,
    // scripts, total and coverage, the second lookup, the third haveJournal, usable, journaled and
    // err. They share flags, which they only read. Code that touches another task's results
    // belongs after this call.
    base::RunInParallel(3, [&](std::size_t task) {
        if (task == 0) {
            corpus = folder::ReadCorpus(base::PathOf(gameDir));
            files = CountPairs(corpus, &scripts, &total);
            coverage = CountPairCoverage(corpus, ReviewMarks(corpus), flags);
            return;
        }
        if (task == 1) {
            if (journalThere)
                lookup.emplace(corpus, base::PathOf(gameDir));  // keeps the corpus's place, asks it only later
            return;
        }
        std::vector<base::Diagnostic> faults;
        base::FileContent journalBytes;
        haveJournal = journalThere && folder::ReadJournalFile(journal, base::Utf8Of(journal), &journalBytes, &faults);
        const std::string_view bytes = journalBytes.bytes();
        const std::size_t records = folder::JournalRecordsAbout(bytes);
        // Called without a journal as well, since a bad flag file alone can make the run unusable.
        usable = folder::JournalAndFlagsUsable(faults, "no coverage counted", flagsRead, whyNot, err);
        if (usable == base::kExitClean && haveJournal) journaled = KeepJournaledLines(journalBytes, records, flags);
    });
    // Nothing has gone to out yet, so a refused run leaves no half report.
    if (usable != base::kExitClean) return usable;
    Counts image;
    for (const rules::Finding& finding : corpus.findings) {
        CountFinding(finding, &total);
        // order is the file's index, and one past the last file means the image. With three files,
        // 0 to 2 name a file, 3 is the image, and anything higher counts in the total alone.
        if (std::size_t(finding.order) == files.size()) {
            CountFinding(finding, &image);
        } else if (std::size_t(finding.order) < files.size()) {
            CountFinding(finding, &files[std::size_t(finding.order)]);
            CountFinding(finding, &scripts[finding.script]);
        }
    }
    MissingLines missing;
    if (haveJournal) {
        // One result per journaled line, in the same order. The values are added up as numbers
        // below, so they have to be 0 or 1.
        const std::vector<char> translated = lookup->TranslatedNowEach(
            journaled.lines.size(),
            [&](std::size_t i) -> const folder::JournalLookup::AskedKey& { return journaled.lines[i].asked; },
            keysAgain);
        missing.lines.reserve(std::size_t(std::count(translated.begin(), translated.end(), 0)));
        ScriptEntries entries(&scripts);
        for (std::size_t i = 0; i < journaled.lines.size(); ++i) {
            const MissingLines::Line& line = journaled.lines[i].line;
            // A script known only from the journal gets its row here, with no pairs in it.
            for (Counts* counts : {entries.Of(journaled.scripts[line.script]), &total}) {
                ++counts->journaled;
                counts->translated += translated[i];
            }
            if (!translated[i]) missing.lines.push_back(line);
        }
        // The lines still wanted are copied into missing by now, and the loop below needs only
        // translated, so the list can go first.
        journaled.lines = {};
        for (auto& [at, key] : journaled.named) {
            if (!translated[at]) missing.namedKeys.push_back(std::move(key));
        }
        // The missing lines carry indexes into this list, so it is handed over whole and in order,
        // and only after the counting loop above has used it.
        missing.scripts = std::move(journaled.scripts);
    }
    std::set<std::pair<std::string, std::string>> flagged;  // script, key
    for (const folder::FlaggedLine& flag : flags.lines) {
        // The same line flagged twice in one script counts once; flagged in two scripts it counts
        // in each, and twice in the total.
        if (!flagged.emplace(flag.script, flag.key).second) continue;
        ++scripts[flag.script].flags;
        ++total.flags;
    }
    // Adds to what the first task counted from the pairs, so it must run before the page or any
    // report is written. Without a journal, missing is simply empty.
    AddJournalCoverage(corpus, missing, flags, &coverage);
    const Columns columns = {haveJournal, flags.present};
    if (htmlFile != nullptr) {
        std::ofstream page(base::PathOf(*htmlFile), std::ios::binary | std::ios::trunc);
        WriteProgressPage(page, base::Utf8Of(base::PathOf(gameDir).filename()), corpus, coverage);
        // Closing first flushes what is still buffered, so the one test below catches a failed
        // open, a failed write and a full disk alike.
        page.close();
        if (!page) {
            err << "qvdict: " << *htmlFile << ": cannot write the progress page\n";
            return base::kExitCannotRun;
        }
        // With JSON asked for as well, the notice is left out and the run goes on, so that out
        // holds nothing but the JSON.
        if (!json) {
            out << "progress page written to " << *htmlFile << "\n";
            return base::kExitClean;
        }
    }
    if (json) {
        base::JsonWriter report(out);
        report.BeginObject();
        report.BeginArray("files");
        for (std::size_t i = 0; i < files.size(); ++i) {
            report.Value(JsonRow("file", corpus.files[i].relative, files[i], {false, false}));
        }
        report.End();
        report.BeginArray("scripts");
        for (const auto& entry : scripts) report.Value(JsonRow("script", entry.first, entry.second, columns));
        report.End();
        report.Value("total", JsonRow(nullptr, "", total, columns));
        base::JsonValue imageRow;  // null without an image
        // A negative count stands for no image; an image with no entries has 0 and still gets its
        // row.
        if (corpus.imageEntries >= 0) {
            imageRow = {{"entries", corpus.imageEntries}, {"errors", image.errors}, {"warnings", image.warnings}};
        }
        report.Value("image", imageRow);
        WriteProgress(corpus, coverage, &report);
        report.End();
        return base::kExitClean;
    }
    TextHeader(out, "file", {false, false});
    // File rows take the pair columns alone, to match the header above them.
    for (std::size_t i = 0; i < files.size(); ++i) TextRow(out, corpus.files[i].relative, PairValues(files[i]));
    if (corpus.imageEntries >= 0) {
        out << kImageFileName << ": " << base::Counted(corpus.imageEntries, "entry", "entries") << ", "
            << base::Counted(image.errors, "error") << ", " << base::Counted(image.warnings, "warning") << "\n";
    }
    out << "\n";
    TextHeader(out, "script", columns);
    for (const auto& entry : scripts) TextRow(out, ScriptName(entry.first), RowValues(entry.second, columns));
    TextRow(out, "total", RowValues(total, columns));
    if (!haveJournal) out << "\nno journal (" << kJournalFileName << "): no coverage to count\n";
    TextProgress(out, coverage);
    return base::kExitClean;
}

}  // namespace qvdict::translators
