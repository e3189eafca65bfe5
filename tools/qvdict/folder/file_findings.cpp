#include "folder/file_findings.h"

#include <algorithm>
#include <cstring>

#include "byte_order.h"
#include "folder/comparison_replay.h"
#include "comparison_text.h"
#include "context_signature.h"
#include "rules/game_can_show.h"
#include "journal_core.h"
#include "line_limits.h"
#include "rules/pair_comments.h"
#include "rules/quality_rules.h"
#include "rules/reading_faults.h"
#include "base/text_report.h"

namespace qvdict::folder {

namespace {

// A tail of "//" and this many hexadecimal digits is meant as a signature.
constexpr std::size_t kSignatureLikeDigits = 32;

bool IsMark(const char* bytes) {
    return std::memcmp(bytes, kSourceMark, kMarkBytes) == 0 || std::memcmp(bytes, kTranslationMark, kMarkBytes) == 0;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// What the game takes as a line's text: from byte 10 to a NUL or the trailing tabs.
std::string_view TextAfterPrefix(std::string_view cleaned) {
    std::string_view text = cleaned.substr(kMarkPrefixBytes, kComparisonLineBytes - 1 - kMarkPrefixBytes);
    return WithoutTrailingTabs(text.substr(0, text.find('\0')));
}

// Room for the pairs a file keeps, so that they are not copied as they
// come: no more than the lines that begin with the translation mark (but for
// pieces of long lines, which are rare), nor than a source line and a
// translation line of at least their marks' 10 bytes, the source with text,
// can hold.
std::size_t MostPairsKept(std::string_view bytes) {
    std::size_t marked = 0;
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t text =
            bytes.compare(start, kByteOrderMarkBytes, kByteOrderMark) == 0 ? start + kByteOrderMarkBytes : start;
        marked += bytes.compare(text, kMarkBytes, kTranslationMark) == 0;
        const std::size_t end = bytes.find('\n', start);
        start = end == std::string::npos ? bytes.size() : end + 1;
    }
    return std::min(marked, bytes.size() / (2 * kMarkPrefixBytes + 1));
}

bool HasWellFormedSignature(std::string_view source) {
    uint8_t bytes[kSignedBytes];
    return ParseContextSignature(source.data() + source.size() - kContextSignatureLength, bytes);
}

// A plain source whose end was meant as a signature: "//" (at *slashes), a
// run of hexadecimal digits and perhaps spaces, the run's length in *digits.
bool LooksSigned(std::string_view source, std::size_t* slashes, std::size_t* digits, bool* trailingSpaces) {
    std::size_t end = source.size();
    while (end > 0 && source[end - 1] == ' ') --end;
    std::size_t run = end;
    while (run > 0 && IsHexDigit(source[run - 1])) --run;
    if (run < 2 || source[run - 1] != '/' || source[run - 2] != '/') return false;
    *slashes = run - 2;
    *digits = end - run;
    *trailingSpaces = end < source.size();
    return *digits >= kSignatureLikeDigits;
}

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// One file's findings and kept pairs.
class FileScanner {
public:
    FileScanner(const ComparisonFile& file, int order, const rules::Glossary& glossary,
                std::vector<rules::Finding>* findings, std::vector<KeptPair>* kept)
        : file_(file), order_(order), glossary_(glossary), findings_(findings), kept_(kept) {}

    // The pairs and their scripts alone, as the game keeps them: no finding.
    void KeepPairsOnly(std::string_view bytes) {
        kept_->reserve(kept_->size() + MostPairsKept(bytes));
        ReadComparisonBytes(bytes, [this](const LineEvent& event) {
            const char first = event.physical[0];
            if (event.offset == 0 && (first == ';' || first == kByteOrderMark[0])) {
                ScriptCommentName(event.physical, &script_);
            }
            if (event.outcome == LineOutcome::kSourcePending || event.outcome == LineOutcome::kSourceReplaced) {
                pendingLine_ = event.line;
            } else if (event.outcome == LineOutcome::kStored) {
                kept_->push_back({event.source, event.translation, order_, pendingLine_, script_, 0});
            }
        });
    }

    void Scan(std::string_view bytes) {
        bytesEnd_ = bytes.data() + bytes.size();
        rules::Finding whole;
        const bool misread = WholeFileFault(bytes, &whole, &fileValid_);
        if (misread) Add(whole.place.line, whole.id, whole.message);
        // The file's pairs still count as the game reads them; its lines are not judged one by one.
        quiet_ = misread;
        kept_->reserve(kept_->size() + MostPairsKept(bytes));
        ReadComparisonBytes(bytes, [this](const LineEvent& event) { Visit(event); });
        if (pendingLine_ != 0) {
            Add(pendingLine_, rules::Rule::kSourceAtEnd,
                "source line without a translation line before the end of the file; the game forgets it");
        }
    }

private:
    void Add(int line, rules::Rule rule, const std::string& message) {
        if (quiet_ || (silenced_ & RuleBit(rule)) != 0) return;
        findings_->push_back(MakeFinding(order_, file_.relative, line, script_, rule, message));
    }

    // What the comment lines directly above a pair silence, from its source
    // line to its translation line.
    void Silence(const LineEvent& event) {
        const std::string_view physical = event.physical;
        const bool atFileStart = event.line == 1;
        const bool comment = rules::IsCommentLine(physical, atFileStart);
        const bool inPair = pendingLine_ != 0;
        if (!inPair) {
            silenced_ = comment ? 0 : block_;
            if (!comment) block_ = 0;
        }
        std::vector<std::string> names;
        if (!comment || !rules::SilencedRuleNames(physical, atFileStart, &names)) return;
        for (const std::string& name : names) {
            const rules::RuleInfo* info = rules::FindRule(name);
            if (info == nullptr) {
                Add(event.line, rules::Rule::kUnknownRule,
                    "no rule is named " + base::Quoted(name) + "; qvdict check --list-rules lists them");
            } else if (info->level == base::Level::kError) {
                // An error is what the game gets wrong: a comment cannot make the game right.
                Add(event.line, rules::Rule::kUnknownRule,
                    base::Quoted(name) + " is an error, what the game gets wrong: it cannot be silenced; fix the pair");
            } else if (!inPair) {
                block_ |= RuleBit(info->rule);
            }
        }
    }

    // Findings about the physical line as a whole, at its first delivery.
    void JudgeLine(const LineEvent& event) {
        const std::string_view physical = event.physical;
        ScriptCommentName(physical, &script_);
        // Lines end at an LF, which no character holds: in a valid file every line is.
        lineValid_ = fileValid_ || base::FirstInvalidUtf8(physical) == std::string::npos;
        for (const rules::Finding& fault : rules::LineFaults(physical, event.line, fileValid_)) {
            Add(fault.place.line, fault.id, fault.message);
        }
        if (physical[0] == ';') return;
        const std::string_view cleaned = CleanedLine(physical);
        const std::size_t indent = cleaned.find_first_not_of(" \t");
        if (indent != 0 && indent != std::string::npos && cleaned.size() >= indent + kMarkBytes &&
            IsMark(cleaned.data() + indent)) {
            Add(event.line, rules::Rule::kIndentedMark,
                "marked line begins with spaces or tabs: the game sees no mark and ignores the line");
        }
        // The game measures before the trailing tabs go, and takes the text after them.
        if (cleaned.size() >= std::size_t(kMarkBytes) && cleaned.size() < std::size_t(kMarkPrefixBytes) &&
            IsMark(cleaned.data())) {
            Add(event.line, rules::Rule::kShortMarks,
                "marked line shorter than its 10 bytes of marks (mark, four ASCII characters, mark); the game "
                "ignores it");
        }
        const std::string_view judged = WithoutTrailingTabs(cleaned);
        if (judged.size() >= std::size_t(kMarkPrefixBytes) && IsMark(judged.data()) &&
            !IsMark(judged.data() + kMarkPrefixBytes - kMarkBytes)) {
            Add(event.line, rules::Rule::kMisplacedMark,
                "the second mark is not at bytes 7 to 9 (between the marks stand four ASCII characters, such as "
                "0001); the game reads the text as " +
                    base::Quoted(TextAfterPrefix(judged)));
        }
    }

    void Visit(const LineEvent& event) {
        if (event.offset == 0) {
            Silence(event);
            JudgeLine(event);
        }
        if (event.hasNul) Add(event.line, rules::Rule::kNulByte, "NUL byte: the game ignores the rest of the line");
        switch (event.outcome) {
        case LineOutcome::kSourcePending:
            break;
        case LineOutcome::kSourceReplaced:
            Add(event.line, rules::Rule::kSourceOverwritten,
                "source line follows a source line that has no translation yet; the earlier one is forgotten");
            break;
        case LineOutcome::kEmptySource:
            Add(event.line, rules::Rule::kEmptySource,
                "empty source: the game keeps no source, and ignores the translation line after it");
            break;
        case LineOutcome::kTranslationWithoutSource:
            // After an empty source the translator acts on the source line, reported there.
            if (!afterEmptySource_) {
                Add(event.line, rules::Rule::kOrphanTranslation,
                    "translation line without a source line before it; the game ignores it");
            }
            break;
        case LineOutcome::kPairEndedByShortTranslation:
            Add(event.line, rules::Rule::kShortTranslationMark,
                "translation line shorter than its mark; the pair is lost");
            break;
        case LineOutcome::kDroppedSignatureOnly:
            Add(event.line, rules::Rule::kSignatureOnly,
                "source is only a signature, with no text; the game drops the pair");
            break;
        case LineOutcome::kDroppedTranslationEqualsText:
            Add(event.line, rules::Rule::kSame,
                "translation equals the source's text before its signature; the game drops the pair");
            break;
        case LineOutcome::kDroppedTranslationEqualsSource:
            Add(event.line, rules::Rule::kSame, "translation equals the source; the game drops the pair");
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
            sourceLineValid_ = lineValid_;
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
        const std::string_view source = event.source, translation = event.translation;
        // The text is what stands before a signature, or before what was meant as one.
        std::size_t textBytes = source.size();
        if (HasContextSignature(source.data(), int32_t(source.size()))) {
            textBytes -= kContextSignatureLength;
            if (!HasWellFormedSignature(source)) {
                Add(pendingLine_, rules::Rule::kMalformedSignature,
                    "source ends in \"//\" but not in 64 upper-case hexadecimal digits; no line of the game matches "
                    "it");
            }
        } else {
            std::size_t slashes = 0, digits = 0;
            bool spaces = false;
            if (LooksSigned(source, &slashes, &digits, &spaces)) {
                textBytes = slashes;
                Add(pendingLine_, rules::Rule::kMalformedSignature,
                    "source ends in \"//\" and " + std::to_string(digits) + " hexadecimal digits" +
                        (spaces ? " and spaces" : "") +
                        ": a signature is \"//\" and exactly 64 upper-case hexadecimal digits at the very end; the "
                        "game takes this as a plain source that no line matches");
            }
        }
        if (translation.empty())
            Add(event.line, rules::Rule::kEmptyTranslation, "empty translation: the game shows an empty line");
        // Text that is not UTF-8 is reported for its whole line.
        if (IsUtf8(translation, lineValid_)) {
            CheckTranslation(event, translation);
            if (IsUtf8(source, sourceLineValid_)) CheckQualityOf(event, source.substr(0, textBytes), translation);
        }
        kept_->push_back({source, translation, order_, pendingLine_, script_, silenced_});
    }

    // Whether a piece of the file's bytes is UTF-8, knowing whether its line
    // is: a piece of a valid line is, unless it cuts a character.
    bool IsUtf8(std::string_view piece, bool lineValid) const {
        if (!lineValid) return base::FirstInvalidUtf8(piece) == std::string::npos;
        const char* end = piece.data() + piece.size();
        return (piece.empty() || !IsContinuationByte(piece.front())) && (end == bytesEnd_ || !IsContinuationByte(*end));
    }

    void CheckTranslation(const LineEvent& event, std::string_view translation) {
        const int column = base::ColumnOf(event.physical, event.translationOffset);
        for (const rules::Finding& problem : rules::WhyValidTextCannotShow(translation)) {
            Add(event.line, problem.id,
                problem.place.column == 0
                    ? problem.message
                    : "column " + std::to_string(column + problem.place.column - 1) + ": " + problem.message);
        }
    }

    // text: the source without its signature, or what was meant as one.
    void CheckQualityOf(const LineEvent& event, std::string_view text, std::string_view translation) {
        quality_.clear();
        CheckQuality(text, translation, glossary_, &qualityRoom_, &quality_);
        for (const rules::Finding& found : quality_) {
            Add(event.line, found.id,
                found.place.column == 0
                    ? found.message
                    : "column " +
                          std::to_string(base::ColumnOf(event.physical, event.translationOffset) +
                                         found.place.column - 1) +
                          ": " + found.message);
        }
    }

    const ComparisonFile& file_;
    int order_;
    const rules::Glossary& glossary_;
    std::vector<rules::Finding>* findings_;
    std::vector<KeptPair>* kept_;
    std::string_view script_;  // in the file's bytes
    bool quiet_ = false;
    const char* bytesEnd_ = nullptr;
    bool fileValid_ = true;        // the whole file is UTF-8
    bool lineValid_ = true;        // the physical line read last is UTF-8
    bool sourceLineValid_ = true;  // the pending source's line is
    int pendingLine_ = 0;  // the source line waiting for its translation
    bool afterEmptySource_ = false;
    rules::RuleSet block_ = 0;     // silenced by the comment lines read since the last other line
    rules::RuleSet silenced_ = 0;  // on this line
    std::vector<rules::Finding> quality_;
    rules::QualityRoom qualityRoom_;  // a file's pairs are checked on one thread
};

}  // namespace

void ScanComparisonFile(const ComparisonFile& file, int order, std::string_view bytes, const rules::Glossary& glossary,
                        std::vector<rules::Finding>* findings, std::vector<KeptPair>* kept) {
    FileScanner(file, order, glossary, findings, kept).Scan(bytes);
}

void KeepComparisonPairs(const ComparisonFile& file, int order, std::string_view bytes,
                         std::vector<KeptPair>* kept) {
    const rules::Glossary none;
    FileScanner(file, order, none, nullptr, kept).KeepPairsOnly(bytes);
}

}  // namespace qvdict::folder
