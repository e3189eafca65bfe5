// The review mark and translators' notes in comparison files: comment lines
// the game ignores, in the block of comment lines directly above a pair's
// source line (no blank or other line between them).
//
//   ; opening                  a script comment, as the journal writes it: not a note
//   ;; check the tone here     a note, one line each
//   ;review                    the review mark: this pair needs review
//   ○0001○おはよう
//   ●0001●早上好
//
// In the block, the line ";review" (nothing after it but blanks and the line
// end) is the review mark. Any other comment line with text, except a script
// comment, the journal's run header and a silencing comment ";ignore: ..."
// (pair_comments.h), which stay as they are, is a note: its text is the line
// after its ';' or ";;", blanks trimmed. Notes are written ";; TEXT", which no
// reader takes for a script comment. A comment line is one whose first byte
// is ';' (the game's rule), and at the start of a file also one whose first
// byte follows a byte order mark.
#ifndef QORVAN_TOOLS_QVDICT_REVIEW_MARK_H
#define QORVAN_TOOLS_QVDICT_REVIEW_MARK_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qvdict::folder {

constexpr char kReviewMark[] = ";review";
constexpr char kNotePrefix[] = ";; ";

struct AnnotationLine {
    enum Kind { kOther, kNote, kMark };
    Kind kind;
    std::size_t begin, end;  // in the file, its line end included
    std::string_view note;   // for kNote, in the file's bytes
};

// Where one pair the game keeps stands in its file, and what is written above it.
struct PairLayout {
    int sourceLine;
    std::size_t sourceBegin;            // of the source line; the block ends here
    std::vector<AnnotationLine> block;  // in file order
    std::size_t textBegin, textEnd;     // the translation as the game reads it
    std::string lineEnd;                // of the source line: "\r\n" or "\n"
    bool reviewMarked;
    std::vector<std::string_view> notes;  // in the file's bytes
};

struct KeptPair;
// Where a pair the game keeps stands in bytes, the file its views point into.
PairLayout LayoutOf(std::string_view bytes, const KeptPair& kept);

// One change of a file: bytes [begin, end) replaced by text.
struct ByteEdit {
    std::size_t begin, end;
    std::string text;
};

struct Corpus;
// For each file of the corpus, whether each pair it keeps is marked for review.
std::vector<std::vector<bool>> ReviewMarks(const Corpus& corpus);

// The block above a pair made to hold these notes and this mark: the lines
// that are neither stay as they are, and so do the notes and the mark when
// they do not change. A byte order mark at the start of the file stays there.
ByteEdit BlockEdit(std::string_view bytes, const PairLayout& pair, const std::vector<std::string_view>& notes,
                   bool marked);

// The lines of notes and a mark written above a new pair.
std::string AnnotationText(const std::vector<std::string_view>& notes, bool marked, const std::string& lineEnd);

// Whether two notes say the same: the same bytes apart from blanks and how
// they are split into lines. A PO tool that wraps long comments (polib does,
// at 78 columns) turns one note into several lines, which is no edit of it.
template <class Notes, class OtherNotes>
bool SameNoteText(const Notes& notes, const OtherNotes& other) {
    // The next byte that is not a blank, or -1 after the last; line and at advance.
    const auto next = [](const auto& lines, std::size_t* line, std::size_t* at) -> int {
        for (; *line < lines.size(); ++*line, *at = 0) {
            const std::string_view text = lines[*line];
            for (; *at < text.size(); ++*at) {
                if (text[*at] != ' ' && text[*at] != '\t') return static_cast<unsigned char>(text[(*at)++]);
            }
        }
        return -1;
    };
    std::size_t line = 0, at = 0, otherLine = 0, otherAt = 0;
    for (;;) {
        const int byte = next(notes, &line, &at);
        if (byte != next(other, &otherLine, &otherAt)) return false;
        if (byte < 0) return true;
    }
}

}  // namespace qvdict::folder

#endif
