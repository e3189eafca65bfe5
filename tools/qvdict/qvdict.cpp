/*
 * Works on the translations of one game folder: builds the dictionary image, reports problems in
 * the comparison files, answers single lookups and lists journaled lines still to translate.
 * RunQvdict picks a command function, which writes to the streams it is handed and returns the
 * exit status. The comparison files are read along two paths: LoadTextDic fills a dictionary
 * through FillDictionaries and so gives the answers, while ReadCorpus replays the same bytes
 * through ComparisonReader to learn the file and line of each kept pair. LookupCommand joins the
 * two, asking the dictionaries first and the corpus afterwards for the place. LoadTextDic hands
 * its folder to a plain callback through the global g_listedGameDir, so two loads must not run at
 * the same time.
 */
#include "qvdict.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <system_error>

#include "comparison_text.h"
#include "context_signature.h"
#include "dictionary_files.h"
#include "gbk.h"
#include "journal_core.h"
#include "secdic.h"
#include "translation_lookup.h"

namespace {

namespace fs = std::filesystem;
using DicPtr = std::unique_ptr<ISecDic>;

constexpr int kDeliveredBytes = 1000;  // the script hook's buffer for a translated line
// The game turns the katakana middle dot, which code page 936 lacks, into the Latin one.
constexpr char32_t kKatakanaMiddleDot = 0x30FB;
constexpr char32_t kMiddleDot = 0x00B7;
// Printed to the output stream when help is asked for and to the error stream when arguments are
// missing. The levels described here are set in ScanFile, CheckTranslation, CrossCheck and
// ReadCorpus; a finding that changes its level there needs this text changed by hand.
constexpr char kUsage[] =
    "usage: qvdict COMMAND GAMEDIR [options]\n"
    "\n"
    "Reads GAMEDIR/mes_chs/*.txt (override files _*.txt replace in a second pass)\n"
    "and GAMEDIR/mes_chs.bin exactly as the game does.\n"
    "\n"
    "commands:\n"
    "  build GAMEDIR [-o FILE]     write the dictionary image the game's Shift+F9 export\n"
    "                              writes (default GAMEDIR/mes_chs_save.bin)\n"
    "  check GAMEDIR [--json]      report problems as file:line: level: message\n"
    "  lookup GAMEDIR TEXT [--after HEX]\n"
    "                              what the game shows for the UTF-8 source line TEXT;\n"
    "                              HEX: the bytes from the line's terminating NUL on\n"
    "                              (up to 64 hex digits, padded with zero bytes)\n"
    "  todo GAMEDIR                journaled lines (text_jp.txt) the files do not translate,\n"
    "                              in comparison format, ready to fill in\n"
    "\n"
    "for players:\n"
    "  install GAMEDIR             make the game's executable load qorvan.dll, once its\n"
    "                              build is recognised; the original is kept beside it as\n"
    "                              EXE.qorvan-backup\n"
    "  uninstall GAMEDIR           put the original executable back, byte for byte\n"
    "  doctor GAMEDIR [--json]     when nothing is translated: checks the executable, the\n"
    "                              DLLs, the folder's rights, the translations, the journal\n"
    "                              and every voice/*.ogg, and says what to do\n"
    "\n"
    "check levels: error = the game loses a translation or shows it wrong (lines split\n"
    "at 1499 bytes, invalid UTF-8, NUL bytes, translations without a source, sources\n"
    "overwritten before their translation, a signed source without text, empty\n"
    "translations, malformed signatures, characters code page 936 cannot show,\n"
    "translations too long to deliver, unreadable files); warning = ambiguous or\n"
    "without effect (the same source translated differently in ordinary files, an\n"
    "override replacing nothing, a translation equal to its source).\n"
    "\n"
    "exit status: 0 done (check, doctor: no errors), 1 check or doctor found errors,\n"
    "lookup found no translation, install found an unknown build or uninstall a\n"
    "changed executable, 2 the tool could not run.\n";

// ---------------------------------------------------------------- UTF-8

// Decodes the character at bytes[at]; false (and one byte consumed) when invalid.
bool DecodeUtf8(const std::string& bytes, std::size_t* at, char32_t* c) {
    const std::size_t start = *at;
    const auto lead = static_cast<unsigned char>(bytes[start]);
    // Moved on before any test, so a caller looping over damaged bytes still advances after a
    // failure.
    ++*at;
    if (lead < 0x80) {
        *c = lead;
        return true;
    }
    // The count of continuation bytes follows from the lead byte. 0x80 to 0xBF are continuation
    // bytes themselves, 0xC0 and 0xC1 could only begin overlong forms, and 0xF5 upwards would pass
    // U+10FFFF; all of these give 0 and are refused.
    const std::size_t extra = lead >= 0xC2 && lead < 0xE0 ? 1 : lead >= 0xE0 && lead < 0xF0 ? 2
                              : lead >= 0xF0 && lead < 0xF5 ? 3 : 0;
    // Also refuses a sequence cut off by the end of the string, so the loop below cannot read past
    // it.
    if (extra == 0 || start + extra >= bytes.size()) return false;
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three further
    // bytes. E4 BD A0 gives 0x4, then 0x13D, then 0x4F60.
    char32_t value = lead & (0x3F >> extra);
    for (std::size_t i = 1; i <= extra; ++i) {
        const auto next = static_cast<unsigned char>(bytes[start + i]);
        if ((next & 0xC0) != 0x80) return false;
        value = value << 6 | (next & 0x3F);
    }
    // The smallest value that needs each length, indexed by the number of continuation bytes. E0
    // 80 80 decodes to 0, below 0x800, and is refused as overlong; ED A0 80 decodes to 0xD800 and
    // is refused as a surrogate.
    static const char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    *at = start + extra + 1;
    *c = value;
    return true;
}

// The byte offset of the first invalid sequence, or npos.
std::size_t FirstInvalidUtf8(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        // Kept because DecodeUtf8 moves the offset even when it fails, and the caller wants the
        // start of the bad sequence.
        std::size_t start = at;
        char32_t c;
        if (!DecodeUtf8(bytes, &at, &c)) return start;
    }
    return std::string::npos;
}

// Turns a byte offset into a column counted in characters from 1. Continuation bytes add nothing,
// so offset 3 behind one three-byte character is column 2. Also works on a line with invalid
// bytes, since it decodes nothing.
int ColumnOf(const std::string& bytes, std::size_t offset) {
    int column = 1;
    for (std::size_t i = 0; i < offset && i < bytes.size(); ++i) column += (bytes[i] & 0xC0) != 0x80;
    return column;
}

// At least four digits, more where needed: 0xB7 becomes U+00B7, 0x1F600 becomes U+1F600.
std::string CodePoint(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", unsigned(c));
    return text;
}

// ---------------------------------------------------------------- findings

enum class Level { kWarning, kError };

struct Finding {
    int fileIndex;
    std::string file;
    int line;
    Level level;
    std::string message;
};

const char* LevelName(Level level) { return level == Level::kError ? "error" : "warning"; }

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        std::size_t start = at;
        char32_t c;
        if (!DecodeUtf8(text, &at, &c)) {
            out += "\\ufffd";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            // Six characters and the terminator are the most this needs, because c is below 0x20
            // here.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
            out += escaped;
        } else {
            out.append(text, start, at - start);
        }
    }
    return out + "\"";
}

// ---------------------------------------------------------------- the game folder

struct Place {
    std::string file;  // relative to the game folder
    int line;
};

std::string Where(const Place& place) { return place.file + ":" + std::to_string(place.line); }

// relative is the folder name, a slash and the file name. It is the name shown in messages, the
// sort key, and the key under which ReadCorpus files the pairs.
struct ComparisonFile {
    std::string relative;
    fs::path path;
    bool isOverride;
};

// As the game lists them: every *.txt that is no folder, in byte-wise name order.
std::vector<ComparisonFile> ListComparisonFiles(const fs::path& gameDir, bool overridesOnly) {
    std::vector<ComparisonFile> files;
    std::error_code error;
    const fs::path folder = gameDir / kComparisonFolder;
    // The error_code overloads keep a missing folder from throwing: the loop then does not run and
    // the list is empty. An error midway ends the listing with the files found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Separate from the loop's error, so that one entry whose kind cannot be told does not end
        // the listing. Such an entry counts as no folder and stays in, and a failure to read it is
        // then reported by ReadCorpus.
        std::error_code kindError;
        if (it->is_directory(kindError) || !IsComparisonFileName(name)) continue;
        const bool isOverride = name[0] == kOverridePrefix;
        if (overridesOnly && !isOverride) continue;
        files.push_back({std::string(kComparisonFolder) + "/" + name, it->path(), isOverride});
    }
    // All entries share the same folder prefix, so comparing the relative paths orders them by
    // file name. The order matters: later files come later in each SourceHistory, and the last
    // override wins.
    std::sort(files.begin(), files.end(),
              [](const ComparisonFile& a, const ComparisonFile& b) { return a.relative < b.relative; });
    return files;
}

// FillDictionaries takes a plain function; the folder it lists is set here first.
fs::path g_listedGameDir;

// The callback FillDictionaries calls to get its file list. It goes through ListComparisonFiles
// like ReadCorpus does, so the dictionary and the check see the same files in the same order.
std::vector<std::string> ListForFill(bool overridesOnly) {
    std::vector<std::string> paths;
    for (const ComparisonFile& file : ListComparisonFiles(g_listedGameDir, overridesOnly)) {
        paths.push_back(file.path.string());
    }
    return paths;
}

// Fills a new dictionary from the comparison files alone; the image is loaded separately by
// LoadBoth. The global has to be set before FillDictionaries runs, since ListForFill reads it.
DicPtr LoadTextDic(const fs::path& gameDir) {
    DicPtr dic(CreateSecDic());
    g_listedGameDir = gameDir;
    FillDictionaries(dic.get(), nullptr, ListForFill);
    return dic;
}

// Leaves *bytes untouched on failure. An empty file is a success with no bytes: inserting an empty
// stream buffer marks only the string stream as failed, and the test looks at the input stream.
bool ReadWhole(const fs::path& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return false;
    *bytes = buffer.str();
    return true;
}

// One fgets delivery, judged by the game's reader.
struct LineEvent {
    LineOutcome outcome;
    int line;                 // physical line, from 1
    const std::string* physical;  // the whole physical line, its end included
    std::size_t offset;       // where this delivery begins in it
    bool split;               // the physical line arrives in more than one delivery
    bool hasNul;
    ComparisonPair pair;      // for kStored and the kDropped outcomes
    std::size_t translationOffset;  // of pair.translation in the physical line
};

bool IsCompleted(LineOutcome outcome) {
    return outcome == LineOutcome::kStored || outcome == LineOutcome::kDroppedSignatureOnly ||
           outcome == LineOutcome::kDroppedTranslationEqualsText ||
           outcome == LineOutcome::kDroppedTranslationEqualsSource;
}

// Replays fgets over the file's bytes into the game's reader.
void ReadComparisonBytes(const std::string& bytes, const std::function<void(const LineEvent&)>& visit) {
    // One reader for the whole file, because a source waiting for its translation is carried from
    // one delivery to the next. A new one per file keeps such a source from pairing with a
    // translation in another file.
    ComparisonReader reader;
    char buffer[kComparisonLineBytes];
    int number = 0;
    for (std::size_t lineStart = 0; lineStart < bytes.size();) {
        std::size_t end = bytes.find('\n', lineStart);
        // The line end belongs to the line, as with fgets; a last line without one runs to the end
        // of the bytes.
        end = end == std::string::npos ? bytes.size() : end + 1;
        const std::string physical = bytes.substr(lineStart, end - lineStart);
        ++number;
        // A piece holding only the line end changes nothing; anything more is a loss.
        const std::size_t content = physical.find_last_not_of("\r\n") + 1;
        // With the 1499-byte pieces the usage text names, 1499 bytes of text and "\r\n" arrive as
        // two deliveries but do not count as split, as the second holds only the line end. With
        // 1500 bytes of text the line does.
        const bool split = content > std::size_t(kComparisonLineBytes - 1);
        for (std::size_t offset = 0; offset < physical.size();) {
            // One byte of the buffer is left for the terminator, as fgets does.
            const std::size_t take = std::min(physical.size() - offset, std::size_t(kComparisonLineBytes - 1));
            std::memcpy(buffer, physical.data() + offset, take);
            buffer[take] = '\0';
            LineEvent event{};
            event.line = number;
            event.physical = &physical;
            event.offset = offset;
            event.split = split;
            // Looks at the bytes taken from the file only, not at the terminator added behind
            // them.
            event.hasNul = std::memchr(buffer, '\0', take) != nullptr;
            event.outcome = reader.Feed(buffer, &event.pair);
            if (IsCompleted(event.outcome)) {
                // The pair points into the buffer, which holds just this piece. Adding the piece's
                // offset gives the position in the whole line, which CheckTranslation needs for
                // its columns.
                event.translationOffset = offset + std::size_t(event.pair.translation - buffer);
            }
            visit(event);
            offset += take;
        }
        lineStart = end;
    }
}

// A pair the game stores, copied out of the reader's buffers. source includes the signature if
// there is one; place is the line of the source, not of the translation.
struct KeptPair {
    std::string source, translation;
    Place place;
};

struct Definition {
    Place place;
    std::string translation;
};

// Where every source of TextDic came from, as both passes apply the pairs.
struct SourceHistory {
    std::vector<Definition> ordinary;   // first pass, ordinary files
    std::vector<Definition> overrides;  // first pass, override files
    bool replaced = false;              // second pass
    Definition last;                    // the last Replace
};

// Everything the check knows about a folder. sources is keyed by the full source bytes, signature
// included; kept counts stored pairs, repeated sources among them, and counts override pairs once
// although they are applied twice.
struct Corpus {
    std::vector<ComparisonFile> files;
    std::vector<Finding> findings;
    std::map<std::string, SourceHistory> sources;
    int kept = 0;
};

// Tests the last 2 * kSignedBytes characters, so the source must be at least that long; ScanFile
// asks HasContextSignature first. Lower-case digits fail.
bool HasWellFormedSignature(const std::string& source) {
    for (std::size_t i = source.size() - 2 * kSignedBytes; i < source.size(); ++i) {
        const char c = source[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

// Measures a stored translation as the game will deliver it and reports characters the code page
// lacks, then a total that is too long. Works character by character, so index counts characters,
// not bytes.
void CheckTranslation(const LineEvent& event, const Place& place, int fileIndex, std::vector<Finding>* findings) {
    const std::string translation(event.pair.translation, std::size_t(event.pair.translationLen));
    if (FirstInvalidUtf8(translation) != std::string::npos) return;  // reported for the whole line
    int gbkBytes = 0;
    int units = 0;
    int index = 0;
    // Column of the translation's first character in the physical line. If that is 7, a bad
    // character at index 2 is reported at column 9.
    const int column = ColumnOf(*event.physical, event.translationOffset);
    for (std::size_t at = 0; at < translation.size(); ++index) {
        char32_t c = 0;
        DecodeUtf8(translation, &at, &c);
        // Characters above U+FFFF take a surrogate pair in UTF-16.
        units += c > 0xFFFF ? 2 : 1;
        const int bytes = GbkBytes(c == kKatakanaMiddleDot ? kMiddleDot : c);
        // A character without a GBK form is shown as '?', which still takes one byte of the
        // buffer.
        gbkBytes += bytes > 0 ? bytes : 1;
        if (bytes == 0) {
            findings->push_back({fileIndex, place.file, place.line, Level::kError,
                                 "column " + std::to_string(column + index) + ": " + CodePoint(c) +
                                     " is not in code page 936; the game shows '?' for it"});
        }
    }
    // Either limit alone is enough to lose the line; reaching a limit exactly is still allowed.
    if (units > kLineUnits || gbkBytes > kDeliveredBytes) {
        findings->push_back({fileIndex, place.file, place.line, Level::kError,
                             "translation too long: " + std::to_string(units) + " UTF-16 units, " +
                                 std::to_string(gbkBytes) + " GBK bytes (at most " + std::to_string(kLineUnits) +
                                 " and " + std::to_string(kDeliveredBytes) + "); the game shows an empty line"});
    }
}

// Judges every line of one file and collects its kept pairs.
void ScanFile(const std::string& bytes, const std::string& relative, int fileIndex, std::vector<KeptPair>* kept,
              std::vector<Finding>* findings) {
    // Starts at 0, a number no line has. The visitor runs once per delivery, so without this a
    // split line would have its length and its invalid bytes reported once for each piece.
    int lastLineReported = 0;
    int sourceLine = 0;  // a pair is named by its source line
    auto add = [&](int line, Level level, const std::string& message) {
        findings->push_back({fileIndex, relative, line, level, message});
    };
    ReadComparisonBytes(bytes, [&](const LineEvent& event) {
        const Place place{relative, event.line};
        if (event.line != lastLineReported) {
            lastLineReported = event.line;
            if (event.split) {
                add(event.line, Level::kError,
                    "line of " + std::to_string(event.physical->size()) + " bytes: the game reads it in pieces of " +
                        std::to_string(kComparisonLineBytes - 1) + " bytes, each judged as a line of its own");
            }
            const std::size_t invalid = FirstInvalidUtf8(*event.physical);
            if (invalid != std::string::npos) {
                add(event.line, Level::kError,
                    "column " + std::to_string(ColumnOf(*event.physical, invalid)) + ": not valid UTF-8");
            }
        }
        if (event.outcome == LineOutcome::kSourcePending || event.outcome == LineOutcome::kSourceReplaced) {
            sourceLine = event.line;
        }
        if (event.hasNul) add(event.line, Level::kError, "NUL byte: the game ignores the rest of the line");
        switch (event.outcome) {
        case LineOutcome::kTranslationWithoutSource:
            add(event.line, Level::kError, "translation line without a source line before it; the game ignores it");
            break;
        case LineOutcome::kSourceReplaced:
            add(event.line, Level::kError,
                "source line follows a source line that has no translation yet; the earlier one is forgotten");
            break;
        case LineOutcome::kPairEndedByShortTranslation:
            add(event.line, Level::kError, "translation line shorter than its mark; the pair is lost");
            break;
        case LineOutcome::kDroppedSignatureOnly:
            add(event.line, Level::kError, "source is only a signature, with no text; the game drops the pair");
            break;
        case LineOutcome::kDroppedTranslationEqualsText:
            add(event.line, Level::kWarning,
                "translation equals the source's text before its signature; the game drops the pair");
            break;
        case LineOutcome::kDroppedTranslationEqualsSource:
            add(event.line, Level::kWarning, "translation equals the source; the game drops the pair");
            break;
        default:
            break;
        }
        // The checks below concern only pairs the game keeps; dropped ones have had their finding
        // above.
        if (event.outcome != LineOutcome::kStored) return;
        std::string source(event.pair.source, std::size_t(event.pair.sourceLen));
        // Ending like a signed source is not enough: the digits must also be ones a signature can
        // hold, or the entry can never be matched.
        if (HasContextSignature(source.data(), int32_t(source.size())) && !HasWellFormedSignature(source)) {
            add(event.line, Level::kError,
                "source ends in \"//\" but not in 64 upper-case hexadecimal digits; no line of the game matches it");
        }
        if (event.pair.translationLen == 0) {
            add(event.line, Level::kError, "empty translation: the game shows an empty line");
        }
        CheckTranslation(event, place, fileIndex, findings);
        // The pair is kept even when findings were made about it, since the reader stored it. The
        // copies are needed because the next delivery overwrites the buffer.
        kept->push_back({std::move(source), std::string(event.pair.translation, std::size_t(event.pair.translationLen)),
                         {relative, sourceLine}});
    });
}

// Ambiguities across files: the same source translated differently by
// ordinary files, and overrides that have nothing to replace.
void CrossCheck(Corpus* corpus, const std::map<std::string, int>& fileIndex) {
    for (const auto& entry : corpus->sources) {
        // An entry exists only because ReadCorpus put a definition into one of its two lists. So
        // if overrides is empty, ordinary is not, and front() below is allowed.
        const SourceHistory& history = entry.second;
        if (!history.overrides.empty()) {
            if (history.ordinary.empty()) {
                const Place& place = history.overrides.front().place;
                corpus->findings.push_back({fileIndex.at(place.file), place.file, place.line, Level::kWarning,
                                            "override replaces nothing: no ordinary file has this source"});
            }
            // Differences among the ordinary files no longer matter here, because the second pass
            // replaces whatever they gave.
            continue;
        }
        const Definition& first = history.ordinary.front();
        // Each definition is compared with the first one, not with its neighbour: for translations
        // A, B, A only the second is reported.
        for (const Definition& other : history.ordinary) {
            if (other.translation == first.translation) continue;
            corpus->findings.push_back({fileIndex.at(other.place.file), other.place.file, other.place.line,
                                        Level::kWarning,
                                        "same source as " + Where(first.place) +
                                            " with a different translation; the game may show either"});
        }
    }
}

// Reads every comparison file once, then applies both passes to the history.
Corpus ReadCorpus(const fs::path& gameDir) {
    Corpus corpus;
    corpus.files = ListComparisonFiles(gameDir, false);
    std::map<std::string, std::vector<KeptPair>> keptByFile;
    std::map<std::string, int> fileIndex;
    for (std::size_t i = 0; i < corpus.files.size(); ++i) {
        const ComparisonFile& file = corpus.files[i];
        fileIndex[file.relative] = int(i);
        std::string bytes;
        if (!ReadWhole(file.path, &bytes)) {
            corpus.findings.push_back(
                {int(i), file.relative, 0, Level::kError, "cannot read the file; the game skips it"});
            continue;
        }
        ScanFile(bytes, file.relative, int(i), &keptByFile[file.relative], &corpus.findings);
    }
    // The first pass takes all files, overrides included, in list order. A file that could not be
    // read has an empty list.
    for (const ComparisonFile& file : corpus.files) {
        for (const KeptPair& pair : keptByFile[file.relative]) {
            SourceHistory& history = corpus.sources[pair.source];
            (file.isOverride ? history.overrides : history.ordinary).push_back({pair.place, pair.translation});
            ++corpus.kept;
        }
    }
    // The second pass must follow the whole first one. Each pair overwrites last, so of several
    // overrides for one source the last in file order remains.
    for (const ComparisonFile& file : corpus.files) {
        if (!file.isOverride) continue;
        for (const KeptPair& pair : keptByFile[file.relative]) {
            SourceHistory& history = corpus.sources[pair.source];
            history.replaced = true;
            history.last = {pair.place, pair.translation};
        }
    }
    CrossCheck(&corpus, fileIndex);
    // Stable, so findings on the same line stay in the order they were made, those of CrossCheck
    // after those of ScanFile.
    std::stable_sort(corpus.findings.begin(), corpus.findings.end(), [](const Finding& a, const Finding& b) {
        return a.fileIndex != b.fileIndex ? a.fileIndex < b.fileIndex : a.line < b.line;
    });
    return corpus;
}

ComparisonTotals TotalsOf(const Corpus& corpus) {
    ComparisonTotals totals{corpus.files.size(), corpus.kept, 0, 0};
    for (const Finding& finding : corpus.findings) ++(finding.level == Level::kError ? totals.errors : totals.warnings);
    return totals;
}

// A folder that cannot be examined is treated like one that does not exist, instead of throwing.
bool RequireFolder(const std::string& gameDir, std::ostream& err) {
    std::error_code error;
    if (fs::is_directory(gameDir, error)) return true;
    err << "qvdict: " << gameDir << ": no such folder\n";
    return false;
}

// ---------------------------------------------------------------- lookups

struct Resolution {
    int32_t length = kSecNotFound;
    std::string translation;
    bool fromText = false;
    bool signedEntry = false;
};

// The game's answer through LookupInOrder, and which of its four lookups gave
// it. Without a signature only the plain entries are asked.
Resolution Resolve(ISecDic* textDic, ISecDic* imageDic, const std::string& text, const char* signature) {
    Resolution result;
    char key[kKeyBufferBytes];
    // Text and signature together must fit the key buffer. The signed key is the plain one with
    // the signature directly behind it, so one buffer serves both and only the length passed to
    // Lookup differs.
    std::memcpy(key, text.data(), text.size());
    const auto plainLen = int32_t(text.size());
    const int32_t signedLen = plainLen + kContextSignatureLength;
    if (signature != nullptr) std::memcpy(key + plainLen, signature, kContextSignatureLength);
    bool found = false;
    // Asks the text dictionary before the image, and in each the signed entry before the plain
    // one. After a hit the remaining rounds are skipped by the test on found, which leaves both
    // flags at the round that succeeded.
    for (ISecDic* dic : {textDic, imageDic}) {
        for (int32_t len : {signedLen, plainLen}) {
            if (found || (len == signedLen && signature == nullptr)) continue;
            // A probe that passes no room for the answer and looks only at the returned length.
            // Length 0, an empty translation, counts as found.
            found = dic->Lookup(key, len, nullptr, 0) >= 0;
            result.fromText = dic == textDic;
            result.signedEntry = len == signedLen;
        }
    }
    if (!found) return result;
    // The answer is written over the key, which is why its origin had to be settled by probing
    // beforehand. Without a signature the bytes behind the text were never set, so the dictionary
    // that hit is asked directly for the plain key.
    result.length = signature != nullptr ? LookupInOrder(textDic, imageDic, key, plainLen)
                                         : (result.fromText ? textDic : imageDic)->Lookup(key, plainLen, key,
                                                                                           kKeyBufferBytes);
    if (result.length >= 0) result.translation.assign(key, std::size_t(result.length));
    return result;
}

struct Dictionaries {
    DicPtr text, image;
};

// The outcome of loading the image is not looked at here; LookupCommand judges by the entry counts
// of both dictionaries.
Dictionaries LoadBoth(const fs::path& gameDir) {
    Dictionaries dics{LoadTextDic(gameDir), DicPtr(CreateSecDic())};
    LoadImageFile(dics.image.get(), (gameDir / kImageFileName).string().c_str());
    return dics;
}

// Accepts both letter cases and an empty string, which gives all zero bytes. On failure the bytes
// may be partly filled and must not be used.
bool ParseHex(const std::string& hex, uint8_t bytes[kSignedBytes]) {
    if (hex.size() > std::size_t(2 * kSignedBytes) || hex.size() % 2 != 0) return false;
    std::memset(bytes, 0, kSignedBytes);
    for (std::size_t i = 0; i < hex.size(); ++i) {
        const char c = char(std::toupper(uint8_t(hex[i])));
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return false;
        // Two digits make a byte, the high one first: "4a" sets 0x04, then shifts it and adds the
        // low digit to make 0x4A. Bytes without digits keep the zero set above.
        bytes[i / 2] = uint8_t(bytes[i / 2] << 4 | digit);
    }
    return true;
}

}  // namespace

int BuildCommand(const std::string& gameDir, const std::string& outFile, std::ostream& out, std::ostream& err) {
    if (!RequireFolder(gameDir, err)) return kExitCannotRun;
    DicPtr dic = LoadTextDic(gameDir);
    // Called without a buffer to learn the size; the second call below must then fill exactly that
    // many bytes.
    const int32_t size = dic->SaveImage(nullptr, 0);
    if (dic->GetCount() < 1 || size <= 0) {
        err << "qvdict: " << gameDir << ": no translations in " << kComparisonFolder
            << "/*.txt; the game exports nothing either\n";
        return kExitCannotRun;
    }
    std::vector<char> image(std::size_t(size), '\0');
    if (dic->SaveImage(image.data(), size) != size) {
        err << "qvdict: out of memory\n";
        return kExitCannotRun;
    }
    const fs::path target = outFile.empty() ? fs::path(gameDir) / kExportFileName : fs::path(outFile);
    // Written beside the target and renamed over it only when complete, so a failed write leaves
    // an earlier image as it was. The same folder keeps the rename within one file system.
    fs::path temporary = target;
    temporary += ".tmp";
    bool written = false;
    {
        // The inner block closes the stream before the rename, since Windows does not normally let
        // an open file be renamed. The flush is part of the test, so errors in buffered data are
        // noticed too.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        written = file && file.write(image.data(), std::streamsize(image.size())) && file.flush();
    }
    std::error_code error;
    if (written) fs::rename(temporary, target, error);
    if (!written || error) {
        // The error code is reused only to keep the removal from throwing; the command has failed
        // whatever it returns.
        fs::remove(temporary, error);
        err << "qvdict: " << target.string() << ": cannot write the image\n";
        return kExitCannotRun;
    }
    out << "wrote " << dic->GetCount() << " translations, " << size << " bytes, to " << target.string() << "\n";
    return kExitClean;
}

int CheckCommand(const std::string& gameDir, bool json, std::ostream& out, std::ostream& err) {
    if (!RequireFolder(gameDir, err)) return kExitCannotRun;
    const Corpus corpus = ReadCorpus(gameDir);
    // A folder without comparison files counts as a failure to run, not as a clean result.
    if (corpus.files.empty()) {
        err << "qvdict: " << gameDir << ": no comparison files in " << kComparisonFolder << "/\n";
        return kExitCannotRun;
    }
    const ComparisonTotals totals = TotalsOf(corpus);
    const int errors = totals.errors, warnings = totals.warnings;
    if (json) {
        out << "{\"findings\": [";
        // Printed before each finding and changed after the first, so commas stand only between
        // the objects.
        const char* separator = "\n";
        for (const Finding& finding : corpus.findings) {
            out << separator << "  {\"file\": " << JsonString(finding.file) << ", \"line\": " << finding.line
                << ", \"level\": \"" << LevelName(finding.level) << "\", \"message\": " << JsonString(finding.message)
                << "}";
            separator = ",\n";
        }
        out << "\n], \"summary\": {\"files\": " << corpus.files.size() << ", \"pairs\": " << corpus.kept
            << ", \"errors\": " << errors << ", \"warnings\": " << warnings << "}}\n";
    } else {
        for (const Finding& finding : corpus.findings) {
            out << finding.file << ":" << finding.line << ": " << LevelName(finding.level) << ": " << finding.message
                << "\n";
        }
        out << corpus.files.size() << " files, " << corpus.kept << " pairs kept, " << errors << " errors, "
            << warnings << " warnings\n";
    }
    // Warnings alone leave the exit status clean.
    return errors > 0 ? kExitFindings : kExitClean;
}

// Makes the check's totals available outside this file without printing. It does not test the
// folder: a missing one gives zero everywhere, since the listing is then empty.
ComparisonTotals CheckTotals(const std::string& gameDir) { return TotalsOf(ReadCorpus(gameDir)); }

// The way to JsonString from outside, as that one is local to this file.
std::string JsonQuoted(const std::string& text) { return JsonString(text); }

int LookupCommand(const std::string& gameDir, const std::string& text, const std::string* afterHex,
                  std::ostream& out, std::ostream& err) {
    if (!RequireFolder(gameDir, err)) return kExitCannotRun;
    // Bounds the text before Resolve copies it into its fixed key buffer.
    if (text.empty() || text.size() > std::size_t(kKeyTextBytes)) {
        err << "qvdict: TEXT must be 1 to " << kKeyTextBytes << " bytes\n";
        return kExitCannotRun;
    }
    uint8_t after[kSignedBytes];
    // Filled only when --after is given, and passed on only then. The extra byte is for the
    // terminator, which the string concatenation further down relies on.
    char signature[kContextSignatureLength + 1];
    if (afterHex != nullptr) {
        if (!ParseHex(*afterHex, after)) {
            err << "qvdict: --after: expected an even number of hexadecimal digits, at most " << 2 * kSignedBytes
                << "\n";
            return kExitCannotRun;
        }
        FormatContextSignature(after, signature);
    }
    const Dictionaries dics = LoadBoth(gameDir);
    if (dics.text->GetCount() < 1 && dics.image->GetCount() < 1) {
        err << "qvdict: " << gameDir << ": no translations in " << kComparisonFolder << "/*.txt or " << kImageFileName
            << "\n";
        return kExitCannotRun;
    }
    const Resolution found =
        Resolve(dics.text.get(), dics.image.get(), text, afterHex != nullptr ? signature : nullptr);
    if (found.length < 0) {
        out << "no translation: the game shows the source line and journals it\n";
        if (afterHex == nullptr) out << "(signed entries were not asked: give --after)\n";
        return kExitFindings;
    }
    out << "translation: " << found.translation << "\n";
    const char* kind = found.signedEntry ? "signed entry" : "plain entry";
    if (!found.fromText) {
        out << "from: ImageDic (" << kImageFileName << "), " << kind << "\n";
        return kExitClean;
    }
    // The dictionaries give a translation but no place, so the files are read a second time to
    // name the line. An answer from the image returns above, without this work.
    const Corpus corpus = ReadCorpus(gameDir);
    // Keys in the corpus include the signature, so it has to be added back when the signed entry
    // answered.
    const std::string key = found.signedEntry ? text + signature : text;
    const auto it = corpus.sources.find(key);
    if (it == corpus.sources.end()) {
        out << "from: TextDic, " << kind << "\n";
        return kExitClean;
    }
    const SourceHistory& history = it->second;
    if (history.replaced) {
        out << "from: TextDic, " << kind << ", " << Where(history.last.place) << " (override)\n";
        return kExitClean;
    }
    // An entry that was never replaced has only ordinary definitions, so back() is allowed. It
    // names the last one in file order.
    out << "from: TextDic, " << kind << ", " << Where(history.ordinary.back().place) << "\n";
    bool disagree = false;
    // Compared with what the dictionary really answered, so one differing definition is enough to
    // list them all.
    for (const Definition& other : history.ordinary) disagree |= other.translation != found.translation;
    if (disagree) {
        out << "the game may show either of:\n";
        for (const Definition& other : history.ordinary) {
            out << "  " << Where(other.place) << ": " << other.translation << "\n";
        }
    }
    return kExitClean;
}

int TodoCommand(const std::string& gameDir, std::ostream& out, std::ostream& err) {
    if (!RequireFolder(gameDir, err)) return kExitCannotRun;
    const fs::path journal = fs::path(gameDir) / kJournalFileName;
    std::string bytes;
    if (!ReadWhole(journal, &bytes)) {
        err << "qvdict: " << journal.string() << ": cannot read the journal\n";
        return kExitCannotRun;
    }
    std::vector<std::string> records;
    // Serves as a set. records keeps the order in which the lines first appear in the journal,
    // which the sorted map would lose.
    std::map<std::string, bool> seen;
    ReadComparisonBytes(bytes, [&](const LineEvent& event) {
        // The journal is read as a comparison file, and a pair the game would drop still gives its
        // source here.
        if (!IsCompleted(event.outcome)) return;
        std::string key(event.pair.source, std::size_t(event.pair.sourceLen));
        if (seen.emplace(key, true).second) records.push_back(std::move(key));
    });
    const Dictionaries dics = LoadBoth(gameDir);
    // Points into records, which must not grow or be reordered from here on.
    std::vector<const std::string*> untranslated;
    for (const std::string& key : records) {
        // A signed key is split again because Resolve joins text and signature itself. The line
        // counts as translated if either its signed or its plain entry exists, in either
        // dictionary.
        const bool isSigned = HasContextSignature(key.data(), int32_t(key.size()));
        const std::string text = isSigned ? key.substr(0, key.size() - kContextSignatureLength) : key;
        const char* signature = isSigned ? key.data() + text.size() : nullptr;
        if (Resolve(dics.text.get(), dics.image.get(), text, signature).length < 0) untranslated.push_back(&key);
    }
    out << "; " << kJournalFileName << ": " << records.size() << " journaled lines, "
        << records.size() - untranslated.size() << " translated by the current files, " << untranslated.size()
        << " still untranslated\r\n\r\n";
    int number = 0;
    for (const std::string* key : untranslated) {
        // Source and translation line carry the same number, padded to four digits. The number
        // returns to 0 after kJournalCounterLimit.
        char counter[16];
        std::snprintf(counter, sizeof counter, "%04d", number);
        // The key is written whole, signature included, so a translation filled in here applies to
        // that signed line only.
        out << kSourceMark << counter << kSourceMark << *key << "\r\n"
            << kTranslationMark << counter << kTranslationMark << "\r\n\r\n";
        number = number == kJournalCounterLimit ? 0 : number + 1;
    }
    return kExitClean;
}

// Options are recognised only behind GAMEDIR and in a fixed order; anything else is refused rather
// than ignored. Help is tested first because it needs no folder.
int RunQvdict(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
        out << kUsage;
        return kExitClean;
    }
    if (args.size() < 2) {
        err << kUsage;
        return kExitCannotRun;
    }
    const std::string& command = args[0];
    const std::string& gameDir = args[1];
    // Needs the size test above: with fewer than two arguments the range would begin past the end.
    const std::vector<std::string> rest(args.begin() + 2, args.end());
    auto wrong = [&]() {
        err << "qvdict: " << command << ": unexpected arguments; see qvdict --help\n";
        return kExitCannotRun;
    };
    if (command == "build") {
        if (rest.empty()) return BuildCommand(gameDir, "", out, err);
        if (rest.size() == 2 && rest[0] == "-o") return BuildCommand(gameDir, rest[1], out, err);
        return wrong();
    }
    if (command == "check") {
        if (rest.size() > 1 || (rest.size() == 1 && rest[0] != "--json")) return wrong();
        return CheckCommand(gameDir, rest.size() == 1, out, err);
    }
    if (command == "lookup") {
        if (rest.size() == 1) return LookupCommand(gameDir, rest[0], nullptr, out, err);
        if (rest.size() == 3 && rest[1] == "--after") return LookupCommand(gameDir, rest[0], &rest[2], out, err);
        return wrong();
    }
    if (command == "todo") {
        if (!rest.empty()) return wrong();
        return TodoCommand(gameDir, out, err);
    }
    if (command == "doctor") {
        if (rest.size() > 1 || (rest.size() == 1 && rest[0] != "--json")) return wrong();
        return DoctorCommand(gameDir, rest.size() == 1, out, err);
    }
    if (command == "install" || command == "uninstall") {
        if (!rest.empty()) return wrong();
        // Both functions take the same arguments, so the choice is made between them and the call
        // written once.
        return (command == "install" ? InstallCommand : UninstallCommand)(gameDir, out, err);
    }
    err << "qvdict: unknown command " << command << "; see qvdict --help\n";
    return kExitCannotRun;
}
