// import: a PO catalogue or CSV sheet a team edited, back into the comparison
// files, changing only the bytes the edits concern, or nothing at all.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <system_error>
#include <unordered_map>

#include "comparison_text.h"
#include "context_signature.h"
#include "csv_format.h"
#include "dictionary_files.h"
#include "exchange_view.h"
#include "base/file_writing.h"
#include "folder/pair_appending.h"
#include "po_format.h"
#include "base/command_status.h"
#include "base/diagnostic.h"
#include "exchange/exchange_commands.h"
#include "base/text_report.h"
#include "base/utf8_path.h"
#include "rules/game_can_show.h"

namespace qvdict::exchange {

namespace fs = std::filesystem;

namespace {

constexpr char kDefaultInto[] = "mes_chs/imported.txt";

struct Counts {
    int changed = 0, added = 0, same = 0, marksSet = 0, marksCleared = 0, notesChanged = 0, skipped = 0;
};

// Everything an import would change, planned before anything is written.
class ImportPlan {
public:
    ImportPlan(const FolderView& view, const std::string& inputName)
        : view_(view), input_(inputName), lineOfKey_(view.keys.size(), 0) {
        edits_.resize(view.corpus.files.size());
    }

    void Entry(const ExchangeEntry& entry) {
        // The key the entry names: the source, and "//" and the context when it has one.
        key_ = entry.source;
        if (!entry.context.empty()) (key_ += "//") += entry.context;
        // A file exported from the folder holds its entries in the view's order:
        // the key after the last one found is tried before the index.
        const std::vector<KeyView>& keys = view_.keys;
        const KeyView* found = next_ < keys.size() && keys[next_].key == key_ ? &keys[next_] : view_.Find(key_);
        // The view holds valid UTF-8 alone: its key and translation need no second look.
        if (!Readable(entry, found != nullptr && entry.translation == found->translation())) return;
        if (found != nullptr) next_ = std::size_t(found - keys.data()) + 1;
        if (found == nullptr && !entry.contextGiven && !entry.translation.empty()) {
            const auto named = SignedOf(entry.source);
            if (named.first == 1) {
                ExchangeEntry signedEntry = entry;
                signedEntry.context = ContextOfKey(named.second->key);
                signedEntry.contextGiven = true;
                Entry(signedEntry);
                return;
            }
            if (named.first > 1) {
                Problem(entry.line, std::to_string(named.first) +
                                        " signed entries have this source and no plain one: the sheet has no "
                                        "context column to say which; add it back as export writes it");
                return;
            }
        }
        int& line = found != nullptr ? lineOfKey_[std::size_t(found - keys.data())] : lineOfNewKey_[key_];
        if (line != 0) {
            Problem(entry.line, "the same entry as line " + std::to_string(line));
            return;
        }
        line = entry.line;
        if (found != nullptr && found->history != nullptr) {
            Defined(entry, *found);
        } else {
            New(entry, found);
        }
    }

    void Problem(int line, const std::string& message) {
        problems_.push_back(base::LineProblem(line, message, input_));
    }

    const std::vector<base::Diagnostic>& Problems() const { return problems_; }
    const std::vector<std::vector<folder::ByteEdit>>& Edits() const { return edits_; }
    struct NewPair {
        ExchangeEntry entry;
        std::string key;          // what it is added under
        bool marked;              // for review
        std::string_view script;  // the one it was journaled under
    };
    const std::vector<NewPair>& Appended() const { return appended_; }
    Counts& Count() { return counts_; }

private:
    // textsValid: the context, source and translation are known to be valid UTF-8.
    bool Readable(const ExchangeEntry& entry, bool textsValid) {
        bool good = true;
        const std::pair<const char*, const std::string*> texts[] = {
            {"context", &entry.context}, {"source", &entry.source}, {"translation", &entry.translation}};
        for (const auto& text : texts) {
            if (!textsValid && base::FirstInvalidUtf8(*text.second) != std::string::npos) {
                Problem(entry.line, std::string("the ") + text.first + " is not valid UTF-8; save the file as UTF-8");
                good = false;
            }
        }
        for (const std::string& note : entry.translatorComments) {
            if (base::FirstInvalidUtf8(note) != std::string::npos) {
                Problem(entry.line, "a translator's comment is not valid UTF-8; save the file as UTF-8");
                good = false;
            }
        }
        uint8_t signature[kSignedBytes];
        // key_ ends in "//" and the context.
        if (!entry.context.empty() && (entry.context.size() != kContextSignatureLength - 2 ||
                                       !ParseContextSignature(key_.data() + key_.size() - kContextSignatureLength,
                                                              signature))) {
            Problem(entry.line, "context " + base::Quoted(entry.context) +
                                    " is not a signature: 64 upper-case hexadecimal digits, or nothing for a plain "
                                    "entry");
            good = false;
        }
        if (entry.source.empty()) {
            Problem(entry.line, "empty source: no line of the game is empty");
            good = false;
        }
        return good;
    }

    // How many signed entries have this source, and one of them.
    std::pair<int, const KeyView*> SignedOf(std::string_view source) {
        if (!signedIndexed_) {
            signedIndexed_ = true;
            for (const KeyView& key : view_.keys) {
                if (ContextOfKey(key.key).empty()) continue;
                auto& named = signedBySource_[TextOfKey(key.key)];
                named = {named.first + 1, &key};
            }
        }
        const auto found = signedBySource_.find(source);
        return found == signedBySource_.end() ? std::pair<int, const KeyView*>(0, nullptr) : found->second;
    }

    // Whether the game shows the translation as written, once on its line.
    bool Showable(const ExchangeEntry& entry) {
        const std::string& text = entry.translation;
        bool good = true;
        for (const rules::LineFault fault : rules::OneLineFaults(text)) {
            switch (fault) {
                case rules::LineFault::kLineBreak:
                    Problem(entry.line, "the translation holds a line break; a game line is one line");
                    break;
                case rules::LineFault::kNulByte:
                    Problem(entry.line, "the translation holds a NUL byte; the game would end the line there");
                    break;
                case rules::LineFault::kTrailingTab:
                    Problem(entry.line, "the translation ends in a tab, which the game drops");
                    break;
                case rules::LineFault::kTooLong:
                    Problem(entry.line, "the translation is " + std::to_string(text.size()) +
                                            " bytes long; the game reads at most " + std::to_string(kMaxSourceBytes) +
                                            " after the marks of a line");
                    break;
            }
            good = false;
        }
        for (const rules::Finding& problem : rules::WhyTheGameCannotShow(text)) {
            Problem(entry.line, problem.place.column == 0
                                    ? problem.message
                                    : "character " + std::to_string(problem.place.column) + ": " + problem.message);
            good = false;
        }
        return good;
    }

    void Defined(const ExchangeEntry& entry, const KeyView& key) {
        // An empty translation is what a template holds: nothing to import, not even its flags.
        if (entry.translation.empty()) {
            ++counts_.skipped;
            return;
        }
        // A conflict is resolved by a translation other than the one shown, or by clearing fuzzy.
        const bool write = entry.translation != key.translation() || (key.conflict && entry.fuzzyGiven && !entry.fuzzy);
        if (write && !Showable(entry)) return;
        ++(write ? counts_.changed : counts_.same);
        // Fuzzy for another reason that still stands: the review mark stays as it is.
        const bool reviewMarked = view_.Annotations(key, &keyNotes_, &layouts_);
        const bool keepMark =
            !entry.fuzzyGiven || (entry.fuzzy && (key.flagged || (key.conflict && !write) || reviewMarked));
        const bool notesChanged = entry.notesGiven && !folder::SameNoteText(entry.translatorComments, keyNotes_);
        counts_.notesChanged += notesChanged;
        entryNotes_.assign(entry.translatorComments.begin(), entry.translatorComments.end());
        bool set = false, cleared = false;
        const folder::PairLayout* layout = layouts_.data();
        for (const folder::KeptPair& target : view_.Targets(key)) {
            const std::size_t file = std::size_t(target.file);
            const std::string_view bytes = view_.corpus.texts[file].bytes();
            const folder::PairLayout& pair = *layout++;
            const bool marked = keepMark ? pair.reviewMarked : entry.fuzzy;
            const std::vector<std::string_view>& notes = notesChanged ? entryNotes_ : pair.notes;
            if (marked != pair.reviewMarked || notes != pair.notes) {
                edits_[file].push_back(BlockEdit(bytes, pair, notes, marked));
                set |= marked && !pair.reviewMarked;
                cleared |= !marked && pair.reviewMarked;
            }
            if (write && bytes.compare(pair.textBegin, pair.textEnd - pair.textBegin, entry.translation) != 0) {
                edits_[file].push_back({pair.textBegin, pair.textEnd, entry.translation});
            }
        }
        counts_.marksSet += set;
        counts_.marksCleared += cleared;
    }

    // line: the journal's or the flag file's line the entry translates, if any.
    void New(const ExchangeEntry& entry, const KeyView* line) {
        if (entry.translation.empty()) {
            ++counts_.skipped;
            return;
        }
        const std::string& key = key_;  // Entry's, for this entry
        bool good = Showable(entry);
        const std::vector<rules::LineFault> faults = rules::OneLineFaults(key);
        if (!faults.empty()) {
            switch (faults.front()) {
                case rules::LineFault::kLineBreak:
                case rules::LineFault::kNulByte:
                    Problem(entry.line, "the source holds a line break or a NUL byte; no line of the game does");
                    break;
                case rules::LineFault::kTrailingTab:
                    Problem(entry.line,
                            "the source ends in a tab, which the game drops; no line of the game matches it");
                    break;
                case rules::LineFault::kTooLong:
                    Problem(entry.line, "the source and its signature are " + std::to_string(key.size()) +
                                            " bytes long; the game reads at most " + std::to_string(kMaxSourceBytes));
                    break;
            }
            good = false;
        }
        if (!good) return;
        // Fuzzy for a reason that still stands (a flag) is no review mark.
        const bool marked = entry.fuzzy && (line == nullptr || !line->flagged);
        appended_.push_back({entry, key, marked, line == nullptr ? std::string_view() : line->script});
        ++counts_.added;
        counts_.marksSet += marked;
        counts_.notesChanged += !entry.translatorComments.empty();
    }

    const FolderView& view_;
    std::string input_;
    std::string key_;                                   // the entry's, its room kept from entry to entry
    std::size_t next_ = 0;                              // the view key after the last one found
    std::vector<int> lineOfKey_;                        // the line of each view key's entry; 0: none yet
    std::unordered_map<std::string, int> lineOfNewKey_;  // the same for keys the view lacks
    // The signed keys by their source, for a sheet without the context column.
    std::unordered_map<std::string_view, std::pair<int, const KeyView*>> signedBySource_;
    bool signedIndexed_ = false;
    std::vector<std::string_view> keyNotes_, entryNotes_;
    std::vector<folder::PairLayout> layouts_;  // the key's targets', from Annotations
    std::vector<std::vector<folder::ByteEdit>> edits_;
    std::vector<NewPair> appended_;
    std::vector<base::Diagnostic> problems_;
    Counts counts_;
};

std::string Applied(std::string_view bytes, std::vector<folder::ByteEdit> edits) {
    std::sort(edits.begin(), edits.end(),
              [](const folder::ByteEdit& a, const folder::ByteEdit& b) { return a.begin < b.begin; });
    std::string result;
    result.reserve(bytes.size() + 64 * edits.size());
    std::size_t at = 0;
    for (const folder::ByteEdit& edit : edits) {
        result.append(bytes, at, edit.begin - at);
        result += edit.text;
        at = edit.end;
    }
    result.append(bytes, at, std::string::npos);
    return result;
}

// The new pairs added to a comparison file, as merge adds them.
std::string WithAppended(std::string bytes, const ImportPlan& plan) {
    std::vector<folder::AddedPair> pairs;
    pairs.reserve(plan.Appended().size());
    for (const ImportPlan::NewPair& pair : plan.Appended()) {
        const ExchangeEntry& entry = pair.entry;
        pairs.push_back({pair.script, pair.key, entry.translation,
                         {entry.translatorComments.begin(), entry.translatorComments.end()}, pair.marked});
    }
    return WithPairsAdded(std::move(bytes), pairs);
}

// The file is read as it is planned, in pieces (ReadPo and ReadCsv read a
// stream): a sheet of any size is never whole in memory. A sheet that is no
// plain file (a pipe) is read whole instead, by the tool's one reader, as a
// sheet's first line is read again from its start and a pipe cannot go back.
class EntrySource {
public:
    EntrySource(const std::string& file, ExchangeFormat format) : format_(format) {
        const fs::path path = base::PathOf(file);
        std::error_code error;
        if (format_ == ExchangeFormat::kCsv && !fs::is_regular_file(path, error)) {
            std::string bytes;
            readable_ = base::ReadWholeFile(path, &bytes);
            whole_.str(std::move(bytes));
            in_ = &whole_;
            return;
        }
        // A folder opens as a stream on POSIX systems.
        if (fs::is_directory(path, error)) return;
        file_.open(path, std::ios::binary);
        readable_ = file_.is_open() && !file_.bad();
    }
    bool Readable() const { return readable_; }

    // False when the file could not be read to its end. *broken as ReadCsv sets it.
    bool Read(const std::function<void(const ExchangeEntry&)>& visit, std::vector<base::Diagnostic>* problems,
              bool* broken) {
        *broken = false;
        if (format_ == ExchangeFormat::kCsv) {
            ReadCsv(*in_, visit, problems, broken);
        } else {
            ReadPo(*in_, visit, problems);
        }
        return !in_->bad();
    }

private:
    ExchangeFormat format_;
    bool readable_ = false;
    std::ifstream file_;
    std::istringstream whole_;
    std::istream* in_ = &file_;
};

}  // namespace

int ImportCommand(const std::string& file, const std::string& gameDir, const std::string* formatName,
                  const std::string* intoName, std::ostream& out, std::ostream& err) {
    if (!base::RequireFolder(gameDir, err)) return base::kExitCannotRun;
    ExchangeFormat format;
    if (!ExchangeFormatOf("import", file, formatName, &format, err)) return base::kExitCannotRun;
    const std::string into = intoName != nullptr ? *intoName : kDefaultInto;
    const fs::path intoPath = base::PathOf(gameDir) / base::PathOf(into);
    const fs::path folder = (base::PathOf(gameDir) / kComparisonFolder).lexically_normal();
    if (intoPath.parent_path().lexically_normal() != folder ||
        !IsComparisonFileName(base::Utf8Of(intoPath.filename()))) {
        err << "qvdict import: --into " << into << ": new pairs go to a file NAME.txt directly in " << kComparisonFolder
            << "/, where the game reads them\n";
        return base::kExitCannotRun;
    }
    EntrySource source(file, format);
    if (!source.Readable()) {
        err << "qvdict: " << file << ": cannot read the file\n";
        return base::kExitCannotRun;
    }
    FolderView view;
    // The edits are planned on these bytes, copied as every file is read, and written back over them.
    if (!view.Read(base::PathOf(gameDir), err)) return base::kExitCannotRun;
    // Each entry is planned as it is read; the file's own problems are told first.
    ImportPlan plan(view, file);
    std::vector<base::Diagnostic> read;
    bool broken = false;
    if (!source.Read([&plan](const ExchangeEntry& entry) { plan.Entry(entry); }, &read, &broken)) {
        err << "qvdict: " << file << ": cannot read the file\n";
        return base::kExitCannotRun;
    }
    // The entries a broken sheet gave before its break were planned for nothing.
    const std::vector<base::Diagnostic> none;
    const std::vector<base::Diagnostic>& planned = broken ? none : plan.Problems();
    if (!read.empty() || !planned.empty()) {
        base::Reporter reporter(err);
        for (base::Diagnostic& problem : read) {
            problem.place.file = file;
            reporter.Report(problem);
        }
        for (const base::Diagnostic& problem : planned) reporter.Report(problem);
        err << "qvdict import: " << base::Counted(long(read.size() + planned.size()), "problem") << " in " << file
            << "; nothing was changed\n";
        return reporter.ExitStatus();
    }

    // Every file's new bytes first, then the writes.
    std::vector<std::pair<fs::path, std::string>> writes;
    bool intoListed = false;
    for (std::size_t i = 0; i < view.corpus.files.size(); ++i) {
        const folder::ComparisonFile& comparison = view.corpus.files[i];
        const bool isInto = comparison.path.lexically_normal() == intoPath.lexically_normal();
        intoListed |= isInto;
        const bool appends = isInto && !plan.Appended().empty();
        if (plan.Edits()[i].empty() && !appends) continue;  // the file stays as it is
        std::string changed = Applied(view.corpus.texts[i].bytes(), plan.Edits()[i]);
        if (appends) changed = WithAppended(std::move(changed), plan);
        if (changed != view.corpus.texts[i].bytes()) writes.emplace_back(comparison.path, std::move(changed));
    }
    if (!intoListed && !plan.Appended().empty()) {
        std::error_code error;
        std::string existing;
        const bool exists = fs::exists(intoPath, error);
        if (exists && !base::ReadWholeFile(intoPath, &existing)) {
            err << "qvdict: " << into << ": cannot read the file\n";
            return base::kExitCannotRun;
        }
        fs::create_directories(folder, error);
        writes.emplace_back(intoPath, WithAppended(std::move(existing), plan));
    }
    base::Diagnostic problem;
    for (const auto& write : writes) {
        if (!base::WriteFileThroughTemporary(write.first, write.second, &problem)) {
            problem.place.file = base::Utf8Of(write.first);
            err << "qvdict: " << base::TextOf(problem) << "\n";
            return base::kExitCannotRun;
        }
    }
    const Counts& c = plan.Count();
    out << "imported " << file << ": " << base::Counted(c.changed, "translation") << " changed, " << c.added
        << " added, " << c.same << " the same; " << base::Counted(c.marksSet, "review mark") << " set, "
        << c.marksCleared << " cleared; notes changed on " << base::Counted(c.notesChanged, "entry", "entries") << "; "
        << base::Counted(c.skipped, "entry", "entries") << " without a translation skipped; "
        << base::Counted(long(writes.size()), "file") << " written\n";
    return base::kExitClean;
}

}  // namespace qvdict::exchange
