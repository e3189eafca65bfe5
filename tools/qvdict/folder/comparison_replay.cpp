/*
 * Replays a comparison file held in memory through the game's own line reader and tells a visitor
 * what became of each piece. Lines are cut into pieces that fit the reader's buffer, and the
 * reader keeps the pending source from one piece to the next. Completed pairs are also given as
 * views into the original bytes, so these must outlive any use of the views.
 */
#include "folder/comparison_replay.h"

#include <algorithm>
#include <cstring>

#include "base/file_content.h"
#include "journal_core.h"

namespace qvdict::folder {

namespace fs = std::filesystem;

// True for outcomes where a source met its translation, whether stored or dropped; a pair lost to
// a short translation mark is not among them.
bool IsCompleted(LineOutcome outcome) {
    return outcome == LineOutcome::kStored || outcome == LineOutcome::kDroppedSignatureOnly ||
           outcome == LineOutcome::kDroppedTranslationEqualsText ||
           outcome == LineOutcome::kDroppedTranslationEqualsSource;
}

void ReadComparisonBytes(std::string_view bytes, const std::function<void(const LineEvent&)>& visit) {
    ComparisonReader reader;
    char buffer[kComparisonLineBytes];
    std::size_t sourceAt = 0;  // of the pending source's text in bytes
    int number = 0;
    for (std::size_t lineStart = 0; lineStart < bytes.size();) {
        std::size_t end = bytes.find('\n', lineStart);
        end = end == std::string::npos ? bytes.size() : end + 1;
        const std::string_view physical = bytes.substr(lineStart, end - lineStart);
        ++number;
        for (std::size_t offset = 0; offset < physical.size();) {
            // One byte of the buffer is kept for the closing NUL. A longer line is fed in several
            // pieces under one line number.
            const std::size_t take = std::min(physical.size() - offset, std::size_t(kComparisonLineBytes - 1));
            std::memcpy(buffer, physical.data() + offset, take);
            buffer[take] = '\0';
            // The reader takes a source's text from byte 10, after a byte order mark.
            const bool bom = take >= std::size_t(kByteOrderMarkBytes) &&
                             std::memcmp(buffer, kByteOrderMark, kByteOrderMarkBytes) == 0;
            const std::size_t textAt = lineStart + offset + kMarkPrefixBytes + (bom ? kByteOrderMarkBytes : 0);
            LineEvent event{};
            event.line = number;
            event.physical = physical;
            event.offset = offset;
            // The game's reader takes the line to its first NUL.
            const std::size_t length = std::strlen(buffer);
            event.hasNul = length != take;
            event.outcome = reader.Feed(buffer, length, &event.pair);
            if (event.outcome == LineOutcome::kSourcePending || event.outcome == LineOutcome::kSourceReplaced) {
                sourceAt = textAt;
            } else if (IsCompleted(event.outcome)) {
                // The reader's pointer leads into buffer, which the next piece overwrites; its
                // distance from the start is turned into a place in the line.
                event.translationOffset = offset + std::size_t(event.pair.translation - buffer);
                event.source = std::string_view(bytes.data() + sourceAt, std::size_t(event.pair.sourceLen));
                event.translation =
                    std::string_view(bytes.data() + lineStart + event.translationOffset, std::size_t(event.pair.translationLen));
            }
            visit(event);
            // Moves on by the bytes taken, not by length, so what follows a NUL in this piece is
            // not fed again as a new one.
            offset += take;
        }
        lineStart = end;
    }
}

bool ScriptCommentName(std::string_view physical, std::string_view* name) {
    constexpr std::string_view kPrefix = "; ";
    constexpr std::string_view kRunHeaderMark = "\xE2\x96\xA0";  // the journal's run header: "; ■date■"
    // An editor's byte order mark before the first comment, read past as the game reads past it.
    const std::string_view line = CleanedLine(physical);
    // "; Map01" gives "Map01", while ";Map01" is no script name. *name is left alone when the
    // answer is false.
    if (line.substr(0, kPrefix.size()) != kPrefix) return false;
    const std::string_view text = line.substr(kPrefix.size());
    if (text.empty() || text.size() > std::size_t(kScriptNameChars) || text.substr(0, 3) == kRunHeaderMark) {
        return false;
    }
    *name = text;
    return true;
}

}  // namespace qvdict::folder
