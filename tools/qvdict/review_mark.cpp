/*
 * Finds the comment lines that belong to each translation pair of a comparison file and works out
 * the edit that changes them. ReadPairLayouts follows the game's reader through the bytes and
 * records, for each stored pair, its offsets and the comments directly above its source, sorted
 * into notes, review marks and others. ReviewMarks reduces this to flags for a corpus, and
 * BlockEdit turns one layout into a byte replacement. Offsets hold only for the very bytes they
 * were read from.
 */
#include "review_mark.h"

#include "comparison_text.h"
#include "folder_scan.h"
#include "text_report.h"

namespace {

// Strips spaces and tabs only, so line ends must be removed beforehand.
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

// At the start of the file a byte order mark may stand before the semicolon. Elsewhere such a line
// is no comment.
bool IsCommentLine(const std::string& physical, std::size_t fileOffset) {
    if (!physical.empty() && physical[0] == ';') return true;
    return fileOffset == 0 && physical.compare(0, kByteOrderMarkBytes + 1, std::string(kByteOrderMark) + ";") == 0;
}

// The line must have passed IsCommentLine. Its range includes the line end, so that moving or
// deleting it moves or deletes a whole line.
AnnotationLine Annotation(const std::string& physical, std::size_t begin) {
    AnnotationLine line{AnnotationLine::kOther, begin, begin + physical.size(), ""};
    std::string text = physical.substr(0, physical.find_last_not_of("\r\n") + 1);
    if (text.compare(0, kByteOrderMarkBytes, kByteOrderMark) == 0) text.erase(0, kByteOrderMarkBytes);
    std::string name;
    if (Trimmed(text) == kReviewMark) {
        line.kind = AnnotationLine::kMark;
    } else if (!ScriptCommentName(physical, &name) && text.compare(0, 5, "; \xE2\x96\xA0") != 0) {
        // One or two semicolons are taken off: ";; check tone" gives the note "check tone". What
        // is empty or not UTF-8 stays kOther, which BlockEdit keeps.
        const std::string note = Trimmed(text.substr(text.compare(0, 2, ";;") == 0 ? 2 : 1));
        // Notes go to PO and CSV files, which are UTF-8.
        if (!note.empty() && FirstInvalidUtf8(note) == std::string::npos) {
            line.kind = AnnotationLine::kNote;
            line.note = note;
        }
    }
    return line;
}

}  // namespace

std::vector<PairLayout> ReadPairLayouts(const std::string& bytes) {
    std::vector<PairLayout> pairs;
    std::vector<AnnotationLine> block;  // comment lines directly above the current line
    PairLayout pending{};
    std::size_t lineBegin = 0, previousSize = 0;
    int previousLine = 0;
    ReadComparisonBytes(bytes, [&](const LineEvent& event) {
        const std::string& physical = *event.physical;
        // A long line arrives as several events with the same number, so the offset advances once
        // per physical line. After lines of 10 and 12 bytes the third begins at 22.
        if (event.line != previousLine) {
            lineBegin += previousSize;
            previousSize = physical.size();
            previousLine = event.line;
        }
        if (event.offset == 0 && IsCommentLine(physical, lineBegin)) {
            block.push_back(Annotation(physical, lineBegin));
            return;
        }
        // A second source before any translation replaces the first, and its own comments replace
        // the earlier block.
        if (event.outcome == LineOutcome::kSourcePending || event.outcome == LineOutcome::kSourceReplaced) {
            pending = PairLayout{};
            pending.sourceLine = event.line;
            pending.sourceBegin = lineBegin;
            pending.block = block;
            const std::size_t content = physical.find_last_not_of("\r\n") + 1;
            pending.lineEnd = physical.compare(content, 2, "\r\n") == 0 ? "\r\n" : "\n";
            pending.reviewMarked = false;
            for (const AnnotationLine& line : block) {
                if (line.kind == AnnotationLine::kMark) pending.reviewMarked = true;
                if (line.kind == AnnotationLine::kNote) pending.notes.push_back(line.note);
            }
        }
        // Comments count only when directly above the source, so any other line ends the block.
        // Later pieces of a long comment also get here, and must not clear the block that comment
        // has just joined.
        if (event.offset == 0) block.clear();
        // Dropped pairs get no layout, which keeps the list in step with the pairs the reader
        // keeps.
        if (event.outcome != LineOutcome::kStored) return;
        PairLayout pair = pending;
        pair.textBegin = lineBegin + event.translationOffset;
        pair.textEnd = pair.textBegin + std::size_t(event.pair.translationLen);
        // A line the game reads in pieces: its text is all the rest of the line.
        const std::size_t content = physical.find_last_not_of("\r\n") + 1;
        if (event.offset + kComparisonLineBytes - 1 < content) pair.textEnd = lineBegin + content;
        pairs.push_back(std::move(pair));
    });
    return pairs;
}

std::vector<std::vector<bool>> ReviewMarks(const Corpus& corpus) {
    std::vector<std::vector<bool>> marks(corpus.files.size());
    for (std::size_t i = 0; i < corpus.files.size(); ++i) {
        std::string bytes;
        if (!ReadWhole(corpus.files[i].path, &bytes)) continue;
        for (const PairLayout& pair : ReadPairLayouts(bytes)) marks[i].push_back(pair.reviewMarked);
        // The file is read again here, so its pairs may no longer match the corpus. Missing flags
        // become false and extra ones are cut. A file that cannot be read keeps an empty list.
        marks[i].resize(corpus.kept[i].size());
    }
    return marks;
}

std::string AnnotationText(const std::vector<std::string>& notes, bool marked, const std::string& lineEnd) {
    std::string text;
    for (const std::string& note : notes) text += kNotePrefix + note + lineEnd;
    if (marked) text += kReviewMark + lineEnd;
    return text;
}

ByteEdit BlockEdit(const std::string& bytes, const PairLayout& pair, const std::vector<std::string>& notes,
                   bool marked) {
    // Replaces everything from the first comment of the block up to the source line. Without
    // comments the range is empty and the edit is a plain insertion.
    ByteEdit edit{pair.block.empty() ? pair.sourceBegin : pair.block.front().begin, pair.sourceBegin, ""};
    std::string kept, oldNotes, oldMark;
    for (const AnnotationLine& line : pair.block) {
        const std::string text = bytes.substr(line.begin, line.end - line.begin);
        (line.kind == AnnotationLine::kOther ? kept : line.kind == AnnotationLine::kNote ? oldNotes : oldMark) += text;
    }
    std::string& text = edit.text;
    text = kept;
    // Unchanged notes keep their original bytes, spacing and semicolons included. Only changed
    // ones are written anew.
    text += notes == pair.notes ? oldNotes : AnnotationText(notes, false, pair.lineEnd);
    // Several old marks shrink to the first one, and unmarking drops them all.
    if (marked) text += pair.reviewMarked ? oldMark.substr(0, oldMark.find('\n') + 1) : kReviewMark + pair.lineEnd;
    const bool fileStartsWithBom = bytes.compare(0, kByteOrderMarkBytes, kByteOrderMark) == 0;
    // Reordering could carry the byte order mark into the middle of the text or lose it with a
    // removed line, so it is taken out and put back in front. Without a block it belongs to the
    // source line: the edit then replaces just those bytes with the mark and the new comments.
    if (edit.begin == 0 && fileStartsWithBom) {
        if (pair.block.empty()) edit.end = kByteOrderMarkBytes;  // the source line's
        const std::size_t bom = text.find(kByteOrderMark);
        if (bom != std::string::npos) text.erase(bom, kByteOrderMarkBytes);
        text.insert(0, kByteOrderMark);
    }
    return edit;
}
