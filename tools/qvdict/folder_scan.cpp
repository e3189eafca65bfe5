#include "folder_scan.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "byte_order.h"
#include "context_signature.h"
#include "dictionary_files.h"
#include "gbk.h"
#include "journal_core.h"
#include "sec_record.h"
#include "text_report.h"
#include "line_limits.h"

namespace {

namespace fs = std::filesystem;

// A tail of "//" and this many hexadecimal digits is meant as a signature.
constexpr std::size_t kSignatureLikeDigits = 32;

// Built field by field: GCC 12 warns falsely about nested braces of strings.
Finding MakeFinding(int order, const std::string& file, int line, const std::string& script, Level level,
                    const std::string& message) {
    Finding finding;
    finding.order = order;
    finding.place.file = file;
    finding.place.line = line;
    finding.script = script;
    finding.level = level;
    finding.message = message;
    return finding;
}

bool IsMark(const char* bytes) {
    return std::memcmp(bytes, kSourceMark, kMarkBytes) == 0 || std::memcmp(bytes, kTranslationMark, kMarkBytes) == 0;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

}  // namespace

std::vector<ComparisonFile> ListTextFiles(const fs::path& folder, const std::string& shownFolder) {
    std::vector<ComparisonFile> files;
    for (const std::string& name : PassFileNames(ReadFolder((folder / "").string()), false)) {
        files.push_back({shownFolder + "/" + name, folder / name, IsOverrideFileName(name)});
    }
    return files;
}

std::vector<ComparisonFile> ListComparisonFiles(const fs::path& gameDir) {
    return ListTextFiles(gameDir / kComparisonFolder, kComparisonFolder);
}

namespace {

// The line as the game judges it: line end and byte order mark gone.
std::string Cleaned(const std::string& physical) {
    std::string line = physical.substr(0, physical.find_last_not_of("\r\n") + 1);
    if (line.compare(0, kByteOrderMarkBytes, kByteOrderMark) == 0) line.erase(0, kByteOrderMarkBytes);
    return line;
}

// What the game takes as a line's text: from byte 10 to a NUL or the trailing tabs.
std::string TextAfterPrefix(const std::string& cleaned) {
    std::string text = cleaned.substr(kMarkPrefixBytes, kComparisonLineBytes - 1 - kMarkPrefixBytes);
    text = text.substr(0, text.find('\0'));
    return text.substr(0, text.find_last_not_of('\t') + 1);
}

struct ForeignEncoding {
    const char* name;
    int line;  // 0: none
};

// A file in another encoding than UTF-8, told by its marks as that encoding writes them.
ForeignEncoding FindForeignEncoding(const std::string& bytes) {
    if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0) return {"UTF-16", 1};
    const auto nuls = std::count(bytes.begin(), bytes.end(), '\0');
    if (bytes.size() >= 20 && std::size_t(nuls) * 3 >= bytes.size()) return {"UTF-16", 1};
    if (FirstInvalidUtf8(bytes) == std::string::npos) return {nullptr, 0};
    static const struct {
        const char* name;
        const char* source;
        const char* translation;
    } kMarks[] = {{"Shift-JIS (code page 932)", "\x81\x9B", "\x81\x9C"}, {"GBK (code page 936)", "\xA1\xF0", "\xA1\xF1"}};
    int line = 1;
    for (std::size_t start = 0; start < bytes.size(); ++line) {
        for (const auto& marks : kMarks) {
            if (bytes.compare(start, 2, marks.source) == 0 || bytes.compare(start, 2, marks.translation) == 0) {
                return {marks.name, line};
            }
        }
        const std::size_t end = bytes.find('\n', start);
        start = end == std::string::npos ? bytes.size() : end + 1;
    }
    return {nullptr, 0};
}

// The line of the first CR that ends a line without an LF, or 0.
int FirstCrOnlyLine(const std::string& bytes) {
    for (std::size_t at = bytes.find('\r'); at != std::string::npos; at = bytes.find('\r', at + 1)) {
        if (at + 1 < bytes.size() && bytes[at + 1] != '\r' && bytes[at + 1] != '\n') {
            return 1 + int(std::count(bytes.begin(), bytes.begin() + std::ptrdiff_t(at), '\n'));
        }
    }
    return 0;
}

bool HasWellFormedSignature(const std::string& source) {
    uint8_t bytes[kSignedBytes];
    return ParseContextSignature(source.data() + source.size() - kContextSignatureLength, bytes);
}

// A plain source whose end was meant as a signature: "//", a run of
// hexadecimal digits and perhaps spaces, the run's length in *digits.
bool LooksSigned(const std::string& source, std::size_t* digits, bool* trailingSpaces) {
    const std::size_t end = source.find_last_not_of(' ') + 1;
    const std::size_t slashes = source.rfind("//", end);
    if (end == 0 || slashes == std::string::npos) return false;
    *digits = end - slashes - 2;
    *trailingSpaces = end < source.size();
    for (std::size_t i = slashes + 2; i < end; ++i) {
        if (!IsHexDigit(source[i])) return false;
    }
    return *digits >= kSignatureLikeDigits;
}

// One file's findings and kept pairs.
class FileScanner {
public:
    FileScanner(const ComparisonFile& file, int order, std::vector<Finding>* findings, std::vector<KeptPair>* kept)
        : file_(file), order_(order), findings_(findings), kept_(kept) {}

    void Scan(const std::string& bytes) {
        const ForeignEncoding foreign = FindForeignEncoding(bytes);
        const int crOnly = foreign.line == 0 ? FirstCrOnlyLine(bytes) : 0;
        if (foreign.line != 0) {
            Add(foreign.line, Level::kError,
                std::string("the file is ") + foreign.name +
                    ", not UTF-8: the game finds no pair in it; save it as UTF-8");
        } else if (crOnly != 0) {
            Add(crOnly, Level::kError,
                "line ends are CR only from here: the game ends a line only at LF and reads these lines as one; "
                "save the file with LF or CR LF line ends");
        }
        // The file's pairs still count as the game reads them; its lines are not judged one by one.
        quiet_ = foreign.line != 0 || crOnly != 0;
        ReadComparisonBytes(bytes, [this](const LineEvent& event) { Visit(event); });
        if (pendingLine_ != 0) {
            Add(pendingLine_, Level::kError,
                "source line without a translation line before the end of the file; the game forgets it");
        }
    }

private:
    void Add(int line, Level level, const std::string& message) {
        if (quiet_) return;
        findings_->push_back(MakeFinding(order_, file_.relative, line, script_, level, message));
    }

    // Findings about the physical line as a whole, at its first delivery.
    void JudgeLine(const LineEvent& event) {
        const std::string& physical = *event.physical;
        std::string name;
        if (ScriptCommentName(physical, &name)) script_ = name;
        const std::size_t content = physical.find_last_not_of("\r\n") + 1;
        if (content > std::size_t(kComparisonLineBytes - 1)) {
            Add(event.line, Level::kError,
                "line of " + std::to_string(content) + " bytes: the game reads it in pieces of " +
                    std::to_string(kComparisonLineBytes - 1) + " bytes, each judged as a line of its own");
        }
        const std::size_t invalid = FirstInvalidUtf8(physical);
        if (invalid != std::string::npos) {
            Add(event.line, Level::kError,
                "column " + std::to_string(ColumnOf(physical, invalid)) + ": not valid UTF-8");
        }
        if (physical[0] == ';') return;
        const std::string cleaned = Cleaned(physical);
        const std::size_t indent = cleaned.find_first_not_of(" \t");
        if (indent != 0 && indent != std::string::npos && cleaned.size() >= indent + kMarkBytes &&
            IsMark(cleaned.data() + indent)) {
            Add(event.line, Level::kError,
                "marked line begins with spaces or tabs: the game sees no mark and ignores the line");
        }
        // The game measures before the trailing tabs go, and takes the text after them.
        if (cleaned.size() >= std::size_t(kMarkBytes) && cleaned.size() < std::size_t(kMarkPrefixBytes) &&
            IsMark(cleaned.data())) {
            Add(event.line, Level::kError,
                "marked line shorter than its 10 bytes of marks (mark, four ASCII characters, mark); the game "
                "ignores it");
        }
        const std::string judged = cleaned.substr(0, cleaned.find_last_not_of('\t') + 1);
        if (judged.size() >= std::size_t(kMarkPrefixBytes) && IsMark(judged.data()) &&
            !IsMark(judged.data() + kMarkPrefixBytes - kMarkBytes)) {
            Add(event.line, Level::kError,
                "the second mark is not at bytes 7 to 9 (between the marks stand four ASCII characters, such as "
                "0001); the game reads the text as " +
                    Quoted(TextAfterPrefix(judged)));
        }
    }

    void Visit(const LineEvent& event) {
        if (event.offset == 0) JudgeLine(event);
        if (event.hasNul) Add(event.line, Level::kError, "NUL byte: the game ignores the rest of the line");
        switch (event.outcome) {
        case LineOutcome::kSourcePending:
            break;
        case LineOutcome::kSourceReplaced:
            Add(event.line, Level::kError,
                "source line follows a source line that has no translation yet; the earlier one is forgotten");
            break;
        case LineOutcome::kEmptySource:
            Add(event.line, Level::kError,
                "empty source: the game keeps no source, and ignores the translation line after it");
            break;
        case LineOutcome::kTranslationWithoutSource:
            // After an empty source the translator acts on the source line, reported there.
            if (!afterEmptySource_) {
                Add(event.line, Level::kError,
                    "translation line without a source line before it; the game ignores it");
            }
            break;
        case LineOutcome::kPairEndedByShortTranslation:
            Add(event.line, Level::kError, "translation line shorter than its mark; the pair is lost");
            break;
        case LineOutcome::kDroppedSignatureOnly:
            Add(event.line, Level::kError, "source is only a signature, with no text; the game drops the pair");
            break;
        case LineOutcome::kDroppedTranslationEqualsText:
            Add(event.line, Level::kWarning,
                "translation equals the source's text before its signature; the game drops the pair");
            break;
        case LineOutcome::kDroppedTranslationEqualsSource:
            Add(event.line, Level::kWarning, "translation equals the source; the game drops the pair");
            break;
        case LineOutcome::kStored:
            Stored(event);
            break;
        default:
            break;
        }
        Track(event);
    }

    // The pending source as the reader keeps it.
    void Track(const LineEvent& event) {
        switch (event.outcome) {
        case LineOutcome::kSourcePending:
        case LineOutcome::kSourceReplaced:
            pendingLine_ = event.line;
            afterEmptySource_ = false;
            break;
        case LineOutcome::kEmptySource:
            pendingLine_ = 0;
            afterEmptySource_ = true;
            break;
        case LineOutcome::kTranslationWithoutSource:
            afterEmptySource_ = false;
            break;
        default:
            if (IsCompleted(event.outcome) || event.outcome == LineOutcome::kPairEndedByShortTranslation) {
                pendingLine_ = 0;
            }
            break;
        }
    }

    void Stored(const LineEvent& event) {
        std::string source(event.pair.source, std::size_t(event.pair.sourceLen));
        std::string translation(event.pair.translation, std::size_t(event.pair.translationLen));
        if (HasContextSignature(source.data(), int32_t(source.size()))) {
            if (!HasWellFormedSignature(source)) {
                Add(pendingLine_, Level::kError,
                    "source ends in \"//\" but not in 64 upper-case hexadecimal digits; no line of the game matches "
                    "it");
            }
        } else {
            std::size_t digits = 0;
            bool spaces = false;
            if (LooksSigned(source, &digits, &spaces)) {
                Add(pendingLine_, Level::kError,
                    "source ends in \"//\" and " + std::to_string(digits) + " hexadecimal digits" +
                        (spaces ? " and spaces" : "") +
                        ": a signature is \"//\" and exactly 64 upper-case hexadecimal digits at the very end; the "
                        "game takes this as a plain source that no line matches");
            }
        }
        if (translation.empty()) Add(event.line, Level::kError, "empty translation: the game shows an empty line");
        CheckTranslation(event, translation);
        kept_->push_back({std::move(source), std::move(translation), {file_.relative, pendingLine_}, script_});
    }

    void CheckTranslation(const LineEvent& event, const std::string& translation) {
        const int column = ColumnOf(*event.physical, event.translationOffset);
        for (const ShowProblem& problem : WhyTheGameCannotShow(translation)) {
            Add(event.line, Level::kError,
                problem.character < 0 ? problem.message
                                      : "column " + std::to_string(column + problem.character) + ": " + problem.message);
        }
    }

    const ComparisonFile& file_;
    int order_;
    std::vector<Finding>* findings_;
    std::vector<KeptPair>* kept_;
    std::string script_;
    bool quiet_ = false;
    int pendingLine_ = 0;  // the source line waiting for its translation
    bool afterEmptySource_ = false;
};

class CrossChecker {
public:
    CrossChecker(Corpus* corpus, const std::map<std::string, int>& order) : corpus_(corpus), order_(order) {
        for (const auto& entry : corpus->sources) {
            const std::string& source = entry.first;
            if (HasContextSignature(source.data(), int32_t(source.size()))) {
                signedByText_[source.substr(0, source.size() - kContextSignatureLength)].push_back(&entry);
            }
        }
    }

    void Run() {
        for (const auto& entry : corpus_->sources) {
            const SourceHistory& history = entry.second;
            if (history.overrides.empty()) {
                Disagreeing(history);
            } else {
                Overriding(entry.first, history);
            }
        }
    }

private:
    void Add(const Definition& at, const std::string& message) {
        corpus_->findings.push_back(MakeFinding(order_.at(at.place.file), at.place.file, at.place.line, at.script,
                                                Level::kWarning, message));
    }

    // Ordinary files that give one source different translations.
    void Disagreeing(const SourceHistory& history) {
        const Definition& first = history.ordinary.front();
        for (const Definition& other : history.ordinary) {
            if (other.translation == first.translation) continue;
            Add(other, "same source as " + Where(first.place) + " with a different translation; the game may show either");
        }
    }

    void Overriding(const std::string& source, const SourceHistory& history) {
        for (const Definition& other : history.overrides) {
            if (other.translation == history.last.translation) continue;
            Add(other, "another override gives this source a different translation: " + Where(history.last.place) +
                                 " wins, as override files are read in name order and the last one read wins");
        }
        const bool isSigned = HasContextSignature(source.data(), int32_t(source.size()));
        bool shadowed = false;
        const auto it = isSigned ? signedByText_.end() : signedByText_.find(source);
        if (it != signedByText_.end()) {
            for (const auto* entry : it->second) {
                const SourceHistory& signedHistory = entry->second;
                if (signedHistory.replaced || signedHistory.ordinary.empty()) continue;
                shadowed = true;
                Add(history.last, "a plain override does not replace the signed entry for the same text at " +
                                      Where(signedHistory.ordinary.front().place) +
                                      ": where its signature matches, the game shows that translation");
            }
        }
        if (history.ordinary.empty() && !shadowed) {
            Add(history.overrides.front(), "override replaces nothing: no ordinary file has this source");
        }
    }

    using Entries = std::vector<const std::pair<const std::string, SourceHistory>*>;

    Corpus* corpus_;
    const std::map<std::string, int>& order_;
    std::map<std::string, Entries> signedByText_;
};

// mes_chs.bin walked as the game's reader walks it.
void CheckImage(const fs::path& gameDir, int order, Corpus* corpus) {
    const fs::path path = gameDir / kImageFileName;
    std::error_code error;
    if (!fs::exists(path, error)) return;
    auto add = [&](Level level, const std::string& message) {
        corpus->findings.push_back(MakeFinding(order, kImageFileName, 0, "", level, message));
    };
    std::string bytes;
    corpus->imageEntries = 0;
    if (!ReadWhole(path, &bytes)) {
        add(Level::kError, "cannot read the shipped image; the game goes without it");
        return;
    }
    if (bytes.empty()) {
        add(Level::kWarning, "the shipped image holds no entries; the game goes without it");
        return;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    std::size_t offset = 0;
    int entries = 0, empty = 0, firstEmpty = 0, tooLong = 0, firstTooLong = 0, outOfOrder = 0;
    uint32_t previous[4] = {};
    while (bytes.size() - offset >= std::size_t(kSecRecordHeaderBytes)) {
        const auto length = int32_t(LoadLe32(data + offset + 16));
        const int32_t payload = SecPayloadBytes(length);
        if (length < 0 || payload < 0 || std::size_t(payload) > bytes.size() - offset - kSecRecordHeaderBytes) break;
        uint32_t key[4];
        for (int i = 0; i < 4; ++i) key[i] = LoadLe32(data + offset + 4 * std::size_t(i));
        ++entries;
        if (entries > 1 && outOfOrder == 0 && CompareSecKeys(previous, key) > 0) outOfOrder = entries;
        std::memcpy(previous, key, sizeof key);
        if (length == 0 && empty++ == 0) firstEmpty = entries;
        if (payload > kKeyBufferBytes && tooLong++ == 0) firstTooLong = entries;
        offset += std::size_t(kSecRecordHeaderBytes + payload);
    }
    corpus->imageEntries = entries;
    if (offset < bytes.size()) {
        add(Level::kError, "damaged at byte " + std::to_string(offset) + ": the game keeps the " +
                               Counted(entries, "entry", "entries") + " before it and ignores the last " +
                               Counted(static_cast<long long>(bytes.size() - offset), "byte") + "; build the image again");
    }
    if (outOfOrder != 0) {
        add(Level::kError, "entry " + std::to_string(outOfOrder) +
                               " is out of key order: the game's search misses entries that are there; build the "
                               "image again");
    }
    if (empty != 0) {
        add(Level::kError, Counted(empty, "entry", "entries") + " with an empty translation (the first is entry " +
                               std::to_string(firstEmpty) + "): the game shows an empty line for its source");
    }
    if (tooLong != 0) {
        add(Level::kError, Counted(tooLong, "entry", "entries") + " longer than the game's " +
                               std::to_string(kKeyBufferBytes) + "-byte lookup buffer (the first is entry " +
                               std::to_string(firstTooLong) + "): the game never shows them");
    }
}

}  // namespace

std::vector<ShowProblem> WhyTheGameCannotShow(const std::string& translation) {
    std::vector<ShowProblem> problems;
    if (FirstInvalidUtf8(translation) != std::string::npos) return problems;  // reported for the whole line
    int gbkBytes = 0;
    int index = 0;
    for (std::size_t at = 0; at < translation.size(); ++index) {
        char32_t c = 0;
        DecodeUtf8(translation, &at, &c);
        const int bytes = GbkBytes(ShownCharacter(c));
        gbkBytes += bytes > 0 ? bytes : 1;
        if (bytes == 0) {
            problems.push_back({index, CodePoint(c) + " is not in code page 936; the game shows '?' for it"});
        }
    }
    const int units = Utf16Units(translation);
    if (units > kLineUnits || gbkBytes > kScriptLineBytes) {
        problems.push_back({-1, "translation too long: " + std::to_string(units) + " UTF-16 units, " +
                                    std::to_string(gbkBytes) + " GBK bytes (at most " + std::to_string(kLineUnits) +
                                    " and " + std::to_string(kScriptLineBytes) +
                                    "); the game shows the source line instead"});
    }
    return problems;
}

const char* LevelName(Level level) { return level == Level::kError ? "error" : "warning"; }

std::string Where(const Place& place) { return place.file + ":" + std::to_string(place.line); }

bool ReadWhole(const fs::path& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return false;
    *bytes = buffer.str();
    return true;
}

bool IsCompleted(LineOutcome outcome) {
    return outcome == LineOutcome::kStored || outcome == LineOutcome::kDroppedSignatureOnly ||
           outcome == LineOutcome::kDroppedTranslationEqualsText ||
           outcome == LineOutcome::kDroppedTranslationEqualsSource;
}

void ReadComparisonBytes(const std::string& bytes, const std::function<void(const LineEvent&)>& visit) {
    ComparisonReader reader;
    char buffer[kComparisonLineBytes];
    int number = 0;
    for (std::size_t lineStart = 0; lineStart < bytes.size();) {
        std::size_t end = bytes.find('\n', lineStart);
        end = end == std::string::npos ? bytes.size() : end + 1;
        const std::string physical = bytes.substr(lineStart, end - lineStart);
        ++number;
        for (std::size_t offset = 0; offset < physical.size();) {
            const std::size_t take = std::min(physical.size() - offset, std::size_t(kComparisonLineBytes - 1));
            std::memcpy(buffer, physical.data() + offset, take);
            buffer[take] = '\0';
            LineEvent event{};
            event.line = number;
            event.physical = &physical;
            event.offset = offset;
            event.hasNul = std::memchr(buffer, '\0', take) != nullptr;
            event.outcome = reader.Feed(buffer, &event.pair);
            if (IsCompleted(event.outcome)) {
                event.translationOffset = offset + std::size_t(event.pair.translation - buffer);
            }
            visit(event);
            offset += take;
        }
        lineStart = end;
    }
}

bool ScriptCommentName(const std::string& physical, std::string* name) {
    static const std::string kPrefix = "; ";
    static const std::string kRunHeaderMark = "\xE2\x96\xA0";  // the journal's run header: "; ■date■"
    if (physical.compare(0, kPrefix.size(), kPrefix) != 0) return false;
    const std::string text = physical.substr(kPrefix.size(), physical.find_last_not_of("\r\n") + 1 - kPrefix.size());
    if (text.empty() || text.size() > std::size_t(kScriptNameChars) || text.compare(0, 3, kRunHeaderMark) == 0) {
        return false;
    }
    *name = text;
    return true;
}

std::vector<JournalRecord> ReadJournalRecords(const std::string& bytes) {
    std::vector<JournalRecord> records;
    std::string script;
    int sourceLine = 0;
    ReadComparisonBytes(bytes, [&](const LineEvent& event) {
        std::string name;
        if (event.offset == 0 && ScriptCommentName(*event.physical, &name)) script = name;
        if (event.outcome == LineOutcome::kSourcePending || event.outcome == LineOutcome::kSourceReplaced) {
            sourceLine = event.line;
        }
        if (!IsCompleted(event.outcome)) return;
        const std::string translation(event.pair.translation, std::size_t(event.pair.translationLen));
        records.push_back({std::string(event.pair.source, std::size_t(event.pair.sourceLen)), translation,
                           event.outcome == LineOutcome::kStored && !translation.empty(), sourceLine, event.line,
                           script});
    });
    return records;
}

Corpus ReadCorpus(const fs::path& gameDir) {
    Corpus corpus;
    corpus.files = ListComparisonFiles(gameDir);
    corpus.kept.resize(corpus.files.size());
    std::map<std::string, int> order;
    for (std::size_t i = 0; i < corpus.files.size(); ++i) {
        const ComparisonFile& file = corpus.files[i];
        order[file.relative] = int(i);
        std::string bytes;
        if (!ReadWhole(file.path, &bytes)) {
            corpus.findings.push_back(
                MakeFinding(int(i), file.relative, 0, "", Level::kError, "cannot read the file; the game skips it"));
            continue;
        }
        FileScanner(file, int(i), &corpus.findings, &corpus.kept[i]).Scan(bytes);
    }
    // Both passes, as the game applies them: every file adds, then the override files replace.
    for (std::size_t i = 0; i < corpus.files.size(); ++i) {
        for (const KeptPair& pair : corpus.kept[i]) {
            SourceHistory& history = corpus.sources[pair.source];
            (corpus.files[i].isOverride ? history.overrides : history.ordinary)
                .push_back({pair.place, pair.translation, pair.script});
            ++corpus.keptCount;
        }
    }
    for (std::size_t i = 0; i < corpus.files.size(); ++i) {
        if (!corpus.files[i].isOverride) continue;
        for (const KeptPair& pair : corpus.kept[i]) {
            SourceHistory& history = corpus.sources[pair.source];
            history.replaced = true;
            history.last = {pair.place, pair.translation, pair.script};
        }
    }
    CrossChecker(&corpus, order).Run();
    CheckImage(gameDir, int(corpus.files.size()), &corpus);
    std::stable_sort(corpus.findings.begin(), corpus.findings.end(), [](const Finding& a, const Finding& b) {
        return a.order != b.order ? a.order < b.order : a.place.line < b.place.line;
    });
    return corpus;
}

ComparisonTotals TotalsOf(const Corpus& corpus) {
    ComparisonTotals totals;
    totals.files = corpus.files.size();
    totals.pairs = corpus.keptCount;
    totals.imageEntries = corpus.imageEntries;
    for (const Finding& finding : corpus.findings) {
        const bool image = std::size_t(finding.order) == corpus.files.size();
        const bool error = finding.level == Level::kError;
        ++(image ? (error ? totals.imageErrors : totals.imageWarnings) : (error ? totals.errors : totals.warnings));
    }
    return totals;
}
