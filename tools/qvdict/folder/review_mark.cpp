/*
 * Finds the comment lines above a pair, sorts them into notes, review marks and the rest, and
 * builds the edit that changes them. BlockAbove walks upward from a source line and Annotation
 * sorts each line it meets; LayoutOf and ReviewMarks both rest on these two. BlockEdit takes a
 * layout and returns a replacement without changing the bytes itself. Offsets and views refer to
 * the very bytes the pair was read from, so a layout no longer fits once they have been edited.
 */
#include "folder/review_mark.h"

#include <algorithm>

#include "comparison_text.h"
#include "folder/folder_scan.h"
#include "rules/pair_comments.h"
#include "base/text_report.h"
#include "base/parallel_tasks.h"

namespace qvdict::folder {

namespace {

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

AnnotationLine Annotation(std::string_view physical, std::size_t begin) {
    AnnotationLine line{AnnotationLine::kOther, begin, begin + physical.size(), {}};
    const std::string_view text = CleanedLine(physical);
    std::string_view name;
    std::vector<std::string> silenced;
    // The review mark must stand alone: ";review" with blanks after it matches, while ";; review"
    // does not and becomes a note.
    if (Trimmed(text) == kReviewMark) {
        line.kind = AnnotationLine::kMark;
    } else if (!ScriptCommentName(physical, &name) && text.substr(0, 5) != "; \xE2\x96\xA0" &&
               !rules::SilencedRuleNames(physical, begin == 0, &silenced)) {
        const std::string_view note = Trimmed(text.substr(text.substr(0, 2) == ";;" ? 2 : 1));
        // Notes go to PO and CSV files, which are UTF-8.
        if (!note.empty() && base::FirstInvalidUtf8(note) == std::string_view::npos) {
            line.kind = AnnotationLine::kNote;
            line.note = note;
        }
    }
    return line;
}

// Where the line holding bytes[at] begins, and where it ends, its line end included.
std::size_t LineBeginOf(std::string_view bytes, std::size_t at) {
    // Searching from at - 1 leaves a newline at this offset to the line it ends: in "ab\ncd",
    // offset 2 gives 0 and 3 gives 3. At 0 the subtraction would wrap and search the whole text.
    const std::size_t newline = at == 0 ? std::string::npos : bytes.rfind('\n', at - 1);
    return newline == std::string::npos ? 0 : newline + 1;
}

std::size_t LineEndOf(std::string_view bytes, std::size_t at) {
    const std::size_t newline = bytes.find('\n', at);
    return newline == std::string::npos ? bytes.size() : newline + 1;
}

// The comment lines directly above the line beginning at lineBegin, in file order.
std::vector<AnnotationLine> BlockAbove(std::string_view bytes, std::size_t lineBegin) {
    std::vector<AnnotationLine> block;
    for (std::size_t end = lineBegin; end > 0;) {
        const std::size_t begin = LineBeginOf(bytes, end - 1);
        // A cheap test before IsCommentLine. The file's first line is let through, as its ';' may
        // follow a byte order mark.
        if (bytes[begin] != ';' && begin != 0) break;
        const std::string_view line(bytes.data() + begin, end - begin);
        if (!rules::IsCommentLine(line, begin == 0)) break;
        block.push_back(Annotation(line, begin));
        end = begin;
    }
    std::reverse(block.begin(), block.end());
    return block;
}

std::size_t OffsetIn(std::string_view bytes, std::string_view piece) {
    return std::size_t(piece.data() - bytes.data());
}

}  // namespace

PairLayout LayoutOf(std::string_view bytes, const KeptPair& kept) {
    PairLayout pair{};
    pair.sourceLine = kept.line;
    // A kept source is never empty, and stands in its line after the marks.
    const std::size_t sourceAt = OffsetIn(bytes, kept.source);
    pair.sourceBegin = LineBeginOf(bytes, sourceAt);
    const std::string_view sourceLine(bytes.data() + pair.sourceBegin, LineEndOf(bytes, sourceAt) - pair.sourceBegin);
    const std::size_t sourceContent = WithoutLineEnd(sourceLine).size();
    pair.lineEnd = sourceLine.compare(sourceContent, 2, "\r\n") == 0 ? "\r\n" : "\n";
    pair.block = BlockAbove(bytes, pair.sourceBegin);
    pair.reviewMarked = false;
    for (const AnnotationLine& line : pair.block) {
        if (line.kind == AnnotationLine::kMark) pair.reviewMarked = true;
        if (line.kind == AnnotationLine::kNote) pair.notes.push_back(line.note);
    }
    pair.textBegin = OffsetIn(bytes, kept.translation());
    pair.textEnd = pair.textBegin + kept.translation().size();
    // A line the game reads in pieces: its text is all the rest of the line.
    // The translation's marks open the piece it came in, at least 10 bytes before it.
    const std::size_t lineBegin = LineBeginOf(bytes, pair.textBegin);
    const std::string_view line(bytes.data() + lineBegin, LineEndOf(bytes, pair.textBegin) - lineBegin);
    const std::size_t content = WithoutLineEnd(line).size();
    const std::size_t piece = kComparisonLineBytes - 1;
    // The piece the translation came in. With pieces of 1499 bytes, a text at byte 10 of a
    // 1630-byte line is in the piece at 0; 0 + 1499 < 1630, so the text runs to byte 1630. The - 1
    // keeps an empty text at byte 1499, right after marks that end a piece, in that piece.
    const std::size_t pieceBegin = (pair.textBegin - lineBegin - 1) / piece * piece;
    if (pieceBegin + piece < content) pair.textEnd = lineBegin + content;
    return pair;
}

std::vector<std::vector<bool>> ReviewMarks(const Corpus& corpus) {
    std::vector<std::vector<bool>> marks(corpus.files.size());
    // Each task writes only to its own marks[i]; tasks sharing one vector<bool> would race, as
    // neighbouring bits share storage.
    base::RunInParallel(corpus.files.size(), [&](std::size_t i) {
        const std::string_view bytes = corpus.texts[i].bytes();
        marks[i].reserve(corpus.kept[i].size());
        for (const KeptPair& kept : corpus.kept[i]) {
            bool marked = false;
            for (const AnnotationLine& line : BlockAbove(bytes, LineBeginOf(bytes, OffsetIn(bytes, kept.source)))) {
                marked |= line.kind == AnnotationLine::kMark;
            }
            marks[i].push_back(marked);
        }
    });
    return marks;
}

std::string AnnotationText(const std::vector<std::string_view>& notes, bool marked, const std::string& lineEnd) {
    std::string text;
    for (const std::string_view note : notes) {
        text += kNotePrefix;
        text += note;
        text += lineEnd;
    }
    if (marked) text += kReviewMark + lineEnd;
    return text;
}

ByteEdit BlockEdit(std::string_view bytes, const PairLayout& pair, const std::vector<std::string_view>& notes,
                   bool marked) {
    ByteEdit edit{pair.block.empty() ? pair.sourceBegin : pair.block.front().begin, pair.sourceBegin, ""};
    std::string kept, oldNotes, oldMark;
    for (const AnnotationLine& line : pair.block) {
        const std::string_view text = bytes.substr(line.begin, line.end - line.begin);
        (line.kind == AnnotationLine::kOther ? kept : line.kind == AnnotationLine::kNote ? oldNotes : oldMark) += text;
    }
    std::string& text = edit.text;
    // The order becomes other lines, notes, review mark, however they stood before. Unchanged
    // notes keep their bytes, so ";tone" is not rewritten as ";; tone".
    text = kept;
    text += notes == pair.notes ? oldNotes : AnnotationText(notes, false, pair.lineEnd);
    // Of several review marks in the block, only the first line is kept.
    if (marked) text += pair.reviewMarked ? oldMark.substr(0, oldMark.find('\n') + 1) : kReviewMark + pair.lineEnd;
    const bool fileStartsWithBom = bytes.compare(0, kByteOrderMarkBytes, kByteOrderMark) == 0;
    // With no block, the source line holds the byte order mark, so the edit takes it in to put the
    // new lines after it. With a block, it came in with the first line, which may have moved down
    // or been dropped, so it is taken out and set in front again.
    if (edit.begin == 0 && fileStartsWithBom) {
        if (pair.block.empty()) edit.end = kByteOrderMarkBytes;  // the source line's
        const std::size_t bom = text.find(kByteOrderMark);
        if (bom != std::string::npos) text.erase(bom, kByteOrderMarkBytes);
        text.insert(0, kByteOrderMark);
    }
    return edit;
}

}  // namespace qvdict::folder
