/*
 * Judges one comparison file line by line and collects two things: findings for the report and the
 * pairs the game would store. The bytes are replayed through the game's reader, and each event is
 * first judged as a raw line, then by the reader's outcome, and last used to update the pending
 * source. Findings pass through one gate that drops those silenced by comments above the pair, or
 * those of a file that is misread as a whole. Stored pairs also get checks of their signature, of
 * what the game can show and of translation quality, and are kept whatever these find.
 */
#include "file_findings.h"

#include <algorithm>
#include <cstring>

#include "byte_order.h"
#include "comparison_replay.h"
#include "context_signature.h"
#include "gbk.h"
#include "journal_core.h"
#include "line_limits.h"
#include "pair_comments.h"
#include "quality_rules.h"
#include "reading_faults.h"
#include "text_report.h"

namespace {

// A tail of "//" and this many hexadecimal digits is meant as a signature.
constexpr std::size_t kSignatureLikeDigits = 32;

// Reads kMarkBytes bytes without looking at any length, so the caller must first make sure that
// many are there.
bool IsMark(const char* bytes) {
    return std::memcmp(bytes, kSourceMark, kMarkBytes) == 0 || std::memcmp(bytes, kTranslationMark, kMarkBytes) == 0;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The line as the game judges it: line end and byte order mark gone.
std::string Cleaned(const std::string& physical) {
    // For a line of nothing but line ends the search gives npos, and npos + 1 is 0, which leaves
    // an empty string.
    std::string line = physical.substr(0, physical.find_last_not_of("\r\n") + 1);
    if (line.compare(0, kByteOrderMarkBytes, kByteOrderMark) == 0) line.erase(0, kByteOrderMarkBytes);
    return line;
}

// What the game takes as a line's text: from byte 10 to a NUL or the trailing tabs.
std::string TextAfterPrefix(const std::string& cleaned) {
    // Needs at least kMarkPrefixBytes bytes, as substr throws when it starts past the end; a line
    // of exactly that size gives an empty text. The count stops where the reader's first piece of
    // a long line stops, one byte being kept for its closing NUL.
    std::string text = cleaned.substr(kMarkPrefixBytes, kComparisonLineBytes - 1 - kMarkPrefixBytes);
    text = text.substr(0, text.find('\0'));
    return text.substr(0, text.find_last_not_of('\t') + 1);
}

// Steps back from the end by the signature's length, so the source must be at least that long;
// Stored asks only after HasContextSignature has said yes. The parsed bytes are not used, just
// whether they parse.
bool HasWellFormedSignature(const std::string& source) {
    uint8_t bytes[kSignedBytes];
    return ParseContextSignature(source.data() + source.size() - kContextSignatureLength, bytes);
}

// A plain source whose end was meant as a signature: "//", a run of
// hexadecimal digits and perhaps spaces, the run's length in *digits.
bool LooksSigned(const std::string& source, std::size_t* digits, bool* trailingSpaces) {
    // The end is taken before any trailing spaces, so 64 digits and one space still count as meant
    // for a signature, with *digits 64 and *trailingSpaces true. Both results may be written even
    // when the answer is false, and mean something only when it is true.
    const std::size_t end = source.find_last_not_of(' ') + 1;
    const std::size_t slashes = source.rfind("//", end);
    if (end == 0 || slashes == std::string::npos) return false;
    *digits = end - slashes - 2;
    *trailingSpaces = end < source.size();
    for (std::size_t i = slashes + 2; i < end; ++i) {
        if (!IsHexDigit(source[i])) return false;
    }
    // A short run is left alone as ordinary text: "and//or" fails at the letter 'o', and "//cafe"
    // has too few digits.
    return *digits >= kSignatureLikeDigits;
}

// One file's findings and kept pairs.
class FileScanner {
public:
    // Keeps references and pointers to what it is given, so these must outlive the scanner. Its
    // state belongs to one file: a second file needs a new scanner.
    FileScanner(const ComparisonFile& file, int order, const Glossary& glossary, std::vector<Finding>* findings,
                std::vector<KeptPair>* kept)
        : file_(file), order_(order), glossary_(glossary), findings_(findings), kept_(kept) {}

    void Scan(const std::string& bytes) {
        ReadingFaultAt whole;
        const bool misread = WholeFileFault(bytes, &whole);
        if (misread) Add(whole.line, whole.rule, whole.message);
        // The file's pairs still count as the game reads them; its lines are not judged one by one.
        quiet_ = misread;
        ReadComparisonBytes(bytes, [this](const LineEvent& event) { Visit(event); });
        // No line follows to complete this source. What was silenced above it still holds here, as
        // Silence leaves silenced_ alone while a source is pending.
        if (pendingLine_ != 0) {
            Add(pendingLine_, Rule::kSourceAtEnd,
                "source line without a translation line before the end of the file; the game forgets it");
        }
    }

private:
    // The one way into findings_. It applies what is silenced at the line being read, even when
    // the finding is placed on the earlier source line; both belong to one pair, so they share the
    // same set.
    void Add(int line, Rule rule, const std::string& message) {
        if (quiet_ || (silenced_ & RuleBit(rule)) != 0) return;
        findings_->push_back(MakeFinding(order_, file_.relative, line, script_, rule, message));
    }

    // What the comment lines directly above a pair silence, from its source
    // line to its translation line.
    void Silence(const LineEvent& event) {
        const std::string& physical = *event.physical;
        const bool atFileStart = event.line == 1;
        const bool comment = IsCommentLine(physical, atFileStart);
        const bool inPair = pendingLine_ != 0;
        if (!inPair) {
            silenced_ = comment ? 0 : block_;
            if (!comment) block_ = 0;
        }
        std::vector<std::string> names;
        if (!comment || !SilencedRuleNames(physical, atFileStart, &names)) return;
        for (const std::string& name : names) {
            // Names are looked up inside a pair too, so a misspelt one is still reported there,
            // but a known one silences nothing: the pair's set was fixed at its source line.
            const RuleInfo* info = FindRule(name);
            if (info == nullptr) {
                Add(event.line, Rule::kUnknownRule,
                    "no rule is named " + Quoted(name) + "; qvdict check --list-rules lists them");
            } else if (!inPair) {
                block_ |= RuleBit(info->rule);
            }
        }
    }

    // Findings about the physical line as a whole, at its first delivery.
    void JudgeLine(const LineEvent& event) {
        const std::string& physical = *event.physical;
        std::string name;
        // A comment that names no script leaves the last name in force, so findings and pairs
        // carry the nearest script comment above them.
        if (ScriptCommentName(physical, &name)) script_ = name;
        for (const ReadingFaultAt& fault : LineFaults(physical, event.line)) {
            Add(fault.line, fault.rule, fault.message);
        }
        if (physical[0] == ';') return;
        const std::string cleaned = Cleaned(physical);
        // Zero means the line is not indented, and npos that it is empty or holds only blanks;
        // neither can be an indented mark.
        const std::size_t indent = cleaned.find_first_not_of(" \t");
        if (indent != 0 && indent != std::string::npos && cleaned.size() >= indent + kMarkBytes &&
            IsMark(cleaned.data() + indent)) {
            Add(event.line, Rule::kIndentedMark,
                "marked line begins with spaces or tabs: the game sees no mark and ignores the line");
        }
        // The game measures before the trailing tabs go, and takes the text after them.
        if (cleaned.size() >= std::size_t(kMarkBytes) && cleaned.size() < std::size_t(kMarkPrefixBytes) &&
            IsMark(cleaned.data())) {
            Add(event.line, Rule::kShortMarks,
                "marked line shorter than its 10 bytes of marks (mark, four ASCII characters, mark); the game "
                "ignores it");
        }
        const std::string judged = cleaned.substr(0, cleaned.find_last_not_of('\t') + 1);
        // The length test keeps both reads inside the line: the first mark at bytes 0 to 2, the
        // second at 7 to 9. It also meets what TextAfterPrefix needs.
        if (judged.size() >= std::size_t(kMarkPrefixBytes) && IsMark(judged.data()) &&
            !IsMark(judged.data() + kMarkPrefixBytes - kMarkBytes)) {
            Add(event.line, Rule::kMisplacedMark,
                "the second mark is not at bytes 7 to 9 (between the marks stand four ASCII characters, such as "
                "0001); the game reads the text as " +
                    Quoted(TextAfterPrefix(judged)));
        }
    }

    void Visit(const LineEvent& event) {
        // A line longer than the reader's buffer arrives in several pieces, and its physical text
        // is the same in each, so it is judged at the first piece alone. Silence goes before
        // JudgeLine because Add consults the set it chooses.
        if (event.offset == 0) {
            Silence(event);
            JudgeLine(event);
        }
        if (event.hasNul) Add(event.line, Rule::kNulByte, "NUL byte: the game ignores the rest of the line");
        switch (event.outcome) {
        case LineOutcome::kSourcePending:
            break;
        case LineOutcome::kSourceReplaced:
            Add(event.line, Rule::kSourceOverwritten,
                "source line follows a source line that has no translation yet; the earlier one is forgotten");
            break;
        case LineOutcome::kEmptySource:
            Add(event.line, Rule::kEmptySource,
                "empty source: the game keeps no source, and ignores the translation line after it");
            break;
        case LineOutcome::kTranslationWithoutSource:
            // After an empty source the translator acts on the source line, reported there.
            if (!afterEmptySource_) {
                Add(event.line, Rule::kOrphanTranslation,
                    "translation line without a source line before it; the game ignores it");
            }
            break;
        case LineOutcome::kPairEndedByShortTranslation:
            Add(event.line, Rule::kShortTranslationMark, "translation line shorter than its mark; the pair is lost");
            break;
        case LineOutcome::kDroppedSignatureOnly:
            Add(event.line, Rule::kSignatureOnly, "source is only a signature, with no text; the game drops the pair");
            break;
        case LineOutcome::kDroppedTranslationEqualsText:
            Add(event.line, Rule::kSame,
                "translation equals the source's text before its signature; the game drops the pair");
            break;
        case LineOutcome::kDroppedTranslationEqualsSource:
            Add(event.line, Rule::kSame, "translation equals the source; the game drops the pair");
            break;
        case LineOutcome::kStored:
            Stored(event);
            break;
        default:
            break;
        }
        // Comes last, since the cases above still need the state from before this line: Stored
        // places findings on pendingLine_, which Track then clears.
        Track(event);
    }

    // The pending source as the reader keeps it.
    void Track(const LineEvent& event) {
        switch (event.outcome) {
        case LineOutcome::kSourcePending:
        case LineOutcome::kSourceReplaced:
            // A source that replaces another becomes the pending one, so a later finding or kept
            // pair points at the line whose text the reader holds.
            pendingLine_ = event.line;
            afterEmptySource_ = false;
            break;
        case LineOutcome::kEmptySource:
            pendingLine_ = 0;
            afterEmptySource_ = true;
            break;
        case LineOutcome::kTranslationWithoutSource:
            // Only the first translation line after an empty source is excused; a second one is
            // reported as an orphan.
            afterEmptySource_ = false;
            break;
        default:
            // Other outcomes, such as that of a comment between source and translation, leave the
            // pending source waiting.
            if (IsCompleted(event.outcome) || event.outcome == LineOutcome::kPairEndedByShortTranslation) {
                pendingLine_ = 0;
            }
            break;
        }
    }

    void Stored(const LineEvent& event) {
        std::string source(event.pair.source, std::size_t(event.pair.sourceLen));
        std::string translation(event.pair.translation, std::size_t(event.pair.translationLen));
        // The two branches tell apart a tail the game takes for a signature but cannot parse, and
        // one it takes as plain text. Either way the finding goes to the source line, not to the
        // translation line being read.
        if (HasContextSignature(source.data(), int32_t(source.size()))) {
            if (!HasWellFormedSignature(source)) {
                Add(pendingLine_, Rule::kMalformedSignature,
                    "source ends in \"//\" but not in 64 upper-case hexadecimal digits; no line of the game matches "
                    "it");
            }
        } else {
            std::size_t digits = 0;
            bool spaces = false;
            if (LooksSigned(source, &digits, &spaces)) {
                Add(pendingLine_, Rule::kMalformedSignature,
                    "source ends in \"//\" and " + std::to_string(digits) + " hexadecimal digits" +
                        (spaces ? " and spaces" : "") +
                        ": a signature is \"//\" and exactly 64 upper-case hexadecimal digits at the very end; the "
                        "game takes this as a plain source that no line matches");
            }
        }
        if (translation.empty()) Add(event.line, Rule::kEmptyTranslation, "empty translation: the game shows an empty line");
        CheckTranslation(event, translation);
        CheckQualityOf(event, source, translation);
        // Kept even when findings were made or the file is quiet, because the game stores the pair
        // all the same. The silenced set travels with it, so that checks across files can honour
        // it. The strings are moved from, so this must stay the last step.
        kept_->push_back({std::move(source), std::move(translation), {file_.relative, pendingLine_}, script_, silenced_});
    }

    void CheckTranslation(const LineEvent& event, const std::string& translation) {
        // A problem's character counts from 0 within the translation, so it is added to the column
        // where the translation starts: start 11 and character 2 give column 13. A negative one
        // concerns the translation as a whole.
        const int column = ColumnOf(*event.physical, event.translationOffset);
        for (const ShowProblem& problem : WhyTheGameCannotShow(translation)) {
            if (problem.character < 0) {
                Add(event.line, Rule::kMaxLength, problem.message);
            } else {
                Add(event.line, Rule::kNotInCodePage,
                    "column " + std::to_string(column + problem.character) + ": " + problem.message);
            }
        }
    }

    void CheckQualityOf(const LineEvent& event, const std::string& source, const std::string& translation) {
        // The quality checks place findings by character, which broken UTF-8 does not allow.
        if (FirstInvalidUtf8(source) != std::string::npos || FirstInvalidUtf8(translation) != std::string::npos) return;
        // The text is what stands before a signature, or before what was meant as one.
        std::size_t digits = 0;
        bool spaces = false;
        std::size_t textBytes = source.size();
        if (HasContextSignature(source.data(), int32_t(source.size()))) {
            textBytes -= kContextSignatureLength;
        } else if (LooksSigned(source, &digits, &spaces)) {
            // Repeats the search of LooksSigned and so cuts at the same slashes: "Hello//"
            // followed by 40 digits leaves 5 bytes of text.
            textBytes = source.rfind("//", source.find_last_not_of(' ') + 1);
        }
        // The list is a member so that its room is reused from pair to pair; it still holds the
        // last pair's findings here.
        quality_.clear();
        CheckQuality(source.substr(0, textBytes), translation, glossary_, &quality_);
        for (const QualityFinding& found : quality_) {
            Add(event.line, found.rule,
                found.character < 0 ? found.message
                                    : "column " + std::to_string(ColumnOf(*event.physical, event.translationOffset) +
                                                                 found.character) +
                                          ": " + found.message);
        }
    }

    const ComparisonFile& file_;
    int order_;
    const Glossary& glossary_;
    std::vector<Finding>* findings_;
    std::vector<KeptPair>* kept_;
    std::string script_;
    // Stops findings only; lines are still read and pairs still kept.
    bool quiet_ = false;
    int pendingLine_ = 0;  // the source line waiting for its translation
    bool afterEmptySource_ = false;
    RuleSet block_ = 0;     // silenced by the comment lines read since the last other line
    RuleSet silenced_ = 0;  // on this line
    std::vector<QualityFinding> quality_;
};

}  // namespace

std::vector<ShowProblem> WhyTheGameCannotShow(const std::string& translation) {
    std::vector<ShowProblem> problems;
    if (FirstInvalidUtf8(translation) != std::string::npos) return problems;  // reported for the whole line
    int gbkBytes = 0;
    int index = 0;
    // DecodeUtf8 moves at past one character, while index counts characters, not bytes, for the
    // column in the report.
    for (std::size_t at = 0; at < translation.size(); ++index) {
        char32_t c = 0;
        DecodeUtf8(translation, &at, &c);
        const int bytes = GbkBytes(ShownCharacter(c));
        // A character outside the code page still takes one byte, that of the '?' shown for it:
        // one two-byte character and one missing character make 3 bytes.
        gbkBytes += bytes > 0 ? bytes : 1;
        if (bytes == 0) {
            problems.push_back({index, CodePoint(c) + " is not in code page 936; the game shows '?' for it"});
        }
    }
    const int units = Utf16Units(translation);
    // Either limit alone is enough to refuse the line, and a translation of exactly the limit
    // still fits.
    if (units > kLineUnits || gbkBytes > kScriptLineBytes) {
        problems.push_back({-1, "translation too long: " + std::to_string(units) + " UTF-16 units, " +
                                    std::to_string(gbkBytes) + " GBK bytes (at most " + std::to_string(kLineUnits) +
                                    " and " + std::to_string(kScriptLineBytes) +
                                    "); the game shows the source line instead"});
    }
    return problems;
}

void ScanComparisonFile(const ComparisonFile& file, int order, const std::string& bytes, const Glossary& glossary,
                        std::vector<Finding>* findings, std::vector<KeptPair>* kept) {
    FileScanner(file, order, glossary, findings, kept).Scan(bytes);
}
