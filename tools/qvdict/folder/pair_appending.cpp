#include "folder/pair_appending.h"

#include "folder/comparison_replay.h"
#include "rules/pair_comments.h"
#include "folder/review_mark.h"

namespace qvdict::folder {

namespace {

// Where pairs go in a file so that the scripts the readers give them are theirs.
struct Places {
    std::size_t scriptless;  // pairs without a script: before any script comment
    bool afterComment;       // the line before that place is a comment line
    std::string lastScript;  // the script a pair added at the end is under
    bool endsInNote;         // the file's last line is a comment line other than a script comment
};

Places PlacesIn(const std::string& bytes) {
    Places places{std::string::npos, false, "", false};
    std::size_t lineStart = 0, blockStart = 0;  // the comment lines directly above the line read
    bool pending = false, lastComment = false;
    ReadComparisonBytes(bytes, [&](const LineEvent& event) {
        if (event.offset == 0) {
            const bool comment = rules::IsCommentLine(event.physical, event.line == 1);
            if (comment && !lastComment) blockStart = lineStart;
            std::string_view name;
            if (comment && ScriptCommentName(event.physical, &name)) {
                // Above the first one, and above the notes it shares with the pair below it; never
                // between a source line and its translation line.
                if (places.scriptless == std::string::npos) places.scriptless = pending ? 0 : blockStart;
                places.lastScript = name;
                places.endsInNote = false;
            } else {
                places.endsInNote = comment;
            }
            lastComment = comment;
            lineStart += event.physical.size();
        }
        if (event.outcome == LineOutcome::kSourcePending || event.outcome == LineOutcome::kSourceReplaced) {
            pending = true;
        } else if (event.outcome != LineOutcome::kComment && event.outcome != LineOutcome::kShort &&
                   event.outcome != LineOutcome::kUnmarked) {
            pending = false;
        }
    });
    if (places.scriptless == std::string::npos) {
        places.scriptless = bytes.size();
        places.afterComment = lastComment;
    }
    if (places.scriptless == 0 && bytes.compare(0, kByteOrderMarkBytes, kByteOrderMark) == 0) {
        places.scriptless = kByteOrderMarkBytes;
    }
    return places;
}

// The file's own line end, that of its first line; CR LF, as the game's files
// have, where it has none.
std::string LineEndOf(const std::string& bytes) {
    const std::size_t end = bytes.find('\n');
    return end == std::string::npos || (end > 0 && bytes[end - 1] == '\r') ? "\r\n" : "\n";
}

std::string PairText(int number, const AddedPair& pair, const std::string& lineEnd) {
    char prefix[kMarkPrefixBytes + 1];
    std::string text = AnnotationText(pair.notes, pair.marked, lineEnd);
    PutMarkPrefix(prefix, kSourceMark, number);
    ((text += prefix) += pair.key) += lineEnd;
    PutMarkPrefix(prefix, kTranslationMark, number);
    (((text += prefix) += pair.translation) += lineEnd) += lineEnd;
    return text;
}

}  // namespace

std::string WithPairsAdded(std::string bytes, const std::vector<AddedPair>& pairs) {
    if (bytes.empty()) bytes = kByteOrderMark;
    const std::string lineEnd = LineEndOf(bytes);
    if (bytes.back() != '\n' && bytes != kByteOrderMark) bytes += lineEnd;
    const Places places = PlacesIn(bytes);
    std::string scriptless, scripted;
    std::string script = places.lastScript;
    int number = 0;
    for (const AddedPair& pair : pairs) {
        std::string& text = pair.script.empty() ? scriptless : scripted;
        if (!pair.script.empty() && pair.script != script) {
            script = pair.script;
            text += "; " + script + lineEnd + lineEnd;
        }
        text += PairText(number++, pair, lineEnd);
    }
    if (!scriptless.empty()) {
        // A comment line left directly above a pair would be its note or review mark.
        if (places.afterComment) scriptless.insert(0, lineEnd);
        bytes.insert(places.scriptless, scriptless);
    }
    if (places.endsInNote && !scripted.empty() && scripted.compare(0, 2, "; ") != 0) bytes += lineEnd;
    return bytes + scripted;
}

}  // namespace qvdict::folder
