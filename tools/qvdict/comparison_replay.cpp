/*
 * Replays the bytes of a comparison file through one ComparisonReader, cut into pieces that fit a
 * fixed line buffer, and hands a visitor the outcome of each piece. The reader is kept for the
 * whole text, so pieces are fed in file order. Script names are picked out separately, from a
 * whole physical line.
 */
#include "comparison_replay.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "journal_core.h"

namespace fs = std::filesystem;

bool ReadWhole(const fs::path& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // An empty file sets failbit on buffer, not on in, so it still succeeds with an empty string.
    // On failure *bytes is left as it was.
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
            // One byte is kept for the terminator. Were the buffer 8 bytes, a line of 10 would be
            // fed as 7 and 3, both under the same line number.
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
                // The translation points into buffer; adding the piece's offset gives its place in
                // the physical line.
                event.translationOffset = offset + std::size_t(event.pair.translation - buffer);
            }
            // The event points at physical and buffer, which are soon replaced: a visitor must
            // copy what it keeps.
            visit(event);
            offset += take;
        }
        lineStart = end;
    }
}

bool ScriptCommentName(const std::string& physical, std::string* name) {
    static const std::string kPrefix = "; ";
    static const std::string kRunHeaderMark = "\xE2\x96\xA0";  // the journal's run header: "; ■date■"
    // An editor's byte order mark before the first comment, read past as the game reads past it.
    const std::size_t start = physical.compare(0, kByteOrderMarkBytes, kByteOrderMark) == 0 ? kByteOrderMarkBytes : 0;
    if (physical.compare(start, kPrefix.size(), kPrefix) != 0) return false;
    const std::size_t textStart = start + kPrefix.size();
    // For "; SCENE01\r\n" the last kept character is at 8, so the length is 8 + 1 - 2 = 7. The
    // prefix's own space stops the search, so a bare "; " gives length 0, not an underflow.
    const std::string text = physical.substr(textStart, physical.find_last_not_of("\r\n") + 1 - textStart);
    if (text.empty() || text.size() > std::size_t(kScriptNameChars) || text.compare(0, 3, kRunHeaderMark) == 0) {
        return false;
    }
    *name = text;
    return true;
}
