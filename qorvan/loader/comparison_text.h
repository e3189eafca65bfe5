// Comparison text files: the translators' pairs of source and translation
// lines, and the format in which the journal records lines left untranslated.
//
// A file is UTF-8 text read line by line, as fgets delivers lines into a
// buffer of kComparisonLineBytes, so at most 1499 bytes of a line arrive at
// once; the rest of a longer physical line arrives, and is judged, as the next
// line. A NUL byte ends a line early: whatever follows it up to the line end
// is lost.
//
// Line layout (byte offsets):
//
//   0         3           7         10
//   +---------+-----------+---------+--------------------------------+
//   | mark    | 4 bytes   | 3 bytes | text (may be empty)            |
//   +---------+-----------+---------+--------------------------------+
//   source line:      mark E2 97 8B  U+25CB "○"
//   translation line: mark E2 97 8F  U+25CF "●"
//
// The journal writes the mark, a four-digit record number and the mark again:
// "○0042○" before a source, "●0042●" before a translation. Only the first 3
// bytes are ever read; the other 7 are skipped, so record numbers need not be
// digits, match or be unique, and the closing mark may be anything. The text
// always begins at byte 10.
//
// Each line is cleaned and judged in this order:
//   1. A line whose first byte is ';' is a comment. This is tested before the
//      byte order mark is removed: a mark followed by ';' is no comment.
//   2. Every trailing CR and LF is removed, however many there are.
//   3. A byte order mark (EF BB BF) at the start is removed, on any line.
//   4. A line now shorter than 10 bytes is skipped.
//   5. Every trailing tab is removed. Tabs elsewhere and spaces anywhere stay:
//      they are part of the text. (Steps 2 and 5 do not alternate: CR, tab,
//      LF at a line's end leaves the CR in the text.)
//   6. A line with the source mark: if it is now shorter than 10 bytes it is
//      skipped and changes nothing. Otherwise its text becomes the pending
//      source, and any source pending before is forgotten; an empty text
//      leaves no source pending at all.
//   7. Any other line without a source pending, or without the translation
//      mark, is skipped. Comments, short lines and unmarked lines between a
//      source and its translation therefore do not break the pair.
//   8. A translation line completes the pair, which leaves no source pending.
//      If the line is now shorter than 10 bytes nothing is kept; otherwise its
//      text is the translation, and the pair is kept unless a drop rule below
//      applies. An empty translation is kept.
//
// A source holds at most kMaxSourceBytes: the text of a line that arrives
// whole. A longer source line is cut there, and the rest of it is skipped
// unless it happens to begin with a mark.
//
// Context signature. A source may end in "//" and 64 upper-case hexadecimal
// digits (kContextSignatureLength bytes), which ties it to one place in the
// script; without one it matches its line wherever the line occurs. A source
// is taken to carry a signature when it is at least 66 bytes long and its
// bytes at length - 66 and length - 65 are both '/'; the 64 bytes behind them
// are not checked. Its text part is the source without those last 66 bytes.
//
// Drop rules: a completed pair is not kept when
//   - the source carries a signature and its text part is empty, whatever the
//     translation;
//   - the source carries a signature and the translation equals its text part;
//   - the source carries no signature and the translation equals the source.
// A signed source whose translation equals the whole source, signature
// included, is kept. Every kept source is the whole source, signature
// included.
//
// Example, as the journal writes it (CR LF line ends):
//
//   EF BB BF
//   ; ■2024-05-01 21:07:33■
//   ; opening
//   ○0000○おはよう//3F0C…(64 hexadecimal digits in all)
//   ●0000●
//
// A translator fills in "●0000●早上好" and moves the pair into a file of its own.
#ifndef QORVAN_LOADER_COMPARISON_TEXT_H
#define QORVAN_LOADER_COMPARISON_TEXT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string_view>

#include "comparison_marks.h"
#include "context_signature.h"

constexpr int kComparisonLineBytes = 1500;  // the fgets buffer, terminator included
constexpr int kMaxSourceBytes = kComparisonLineBytes - 1 - kMarkPrefixBytes;

// Step 2: the line without every trailing CR and LF.
constexpr std::string_view WithoutLineEnd(std::string_view line) {
    std::size_t len = line.size();
    while (len > 0 && (line[len - 1] == '\r' || line[len - 1] == '\n')) --len;
    return line.substr(0, len);
}

// Steps 2 and 3: the line as it is measured and judged, its line end gone and
// then a byte order mark at its start (on any line, not only a file's first).
constexpr std::string_view CleanedLine(std::string_view line) {
    line = WithoutLineEnd(line);
    if (line.substr(0, kByteOrderMarkBytes) == std::string_view(kByteOrderMark, kByteOrderMarkBytes)) {
        line.remove_prefix(kByteOrderMarkBytes);
    }
    return line;
}

// Step 5, after the length is checked: the line without every trailing tab.
constexpr std::string_view WithoutTrailingTabs(std::string_view line) {
    std::size_t len = line.size();
    while (len > 0 && line[len - 1] == '\t') --len;
    return line.substr(0, len);
}

// What one line did.
enum class LineOutcome {
    kComment,
    kShort,                         // under 10 bytes (a source line: after its tabs went); nothing changes
    kUnmarked,                      // neither mark; nothing changes
    kTranslationWithoutSource,      // no source pending; ignored
    kSourcePending,
    kSourceReplaced,                // the source pending before is forgotten
    kEmptySource,                   // no source pending now, whatever was before
    kStored,
    kDroppedSignatureOnly,          // signed source with an empty text part
    kDroppedTranslationEqualsText,  // signed source, translation equals its text part
    kDroppedTranslationEqualsSource,
    kPairEndedByShortTranslation,   // the pending source is gone, nothing kept
};

struct ComparisonPair {
    const char* source;
    int32_t sourceLen;
    const char* translation;
    int32_t translationLen;
};

// Whether a source ends in a context signature; only the two slashes are tested.
bool HasContextSignature(const char* source, int32_t len);

// A key's text: the source with its context signature left out, if it has one.
inline std::string_view TextOfKey(std::string_view key) {
    return HasContextSignature(key.data(), int32_t(key.size())) ? key.substr(0, key.size() - std::size_t(kContextSignatureLength))
                                                                : key;
}

// The state of one file: the pending source. A new file needs a new reader, so
// that a source left pending at the end of one file pairs with nothing.
class ComparisonReader {
public:
    ComparisonReader();

    // Judges one line exactly as fgets delivered it into a buffer of
    // kComparisonLineBytes; its length is what strlen says. The line may be
    // changed in place. A longer line, which fgets never delivers, is not
    // overrun: as a source it is cut to kMaxSourceBytes. For kStored and the
    // three kDropped outcomes, *pair is the completed pair: the source lies in
    // this reader and the translation in the line, each followed by a NUL,
    // valid until the next call (the translation only while the line lasts).
    LineOutcome Feed(char* line, ComparisonPair* pair);
    // The same, for a caller that knows what strlen would say of the line.
    LineOutcome Feed(char* line, std::size_t len, ComparisonPair* pair);

private:
    char m_source[kMaxSourceBytes + 1];
    int32_t m_sourceLen;  // 0: nothing pending
};

// Reads a whole stream from where it stands to its end, in the lines fgets
// would deliver (read in large blocks with fread), and hands every kept pair
// to store. Returns the number of pairs kept.
int ReadComparisonStream(std::FILE* file, const std::function<void(const ComparisonPair&)>& store);

#endif
