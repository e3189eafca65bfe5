/*
 * Adds translated pairs at the end of a comparison file's bytes and returns the new text, leaving
 * reading and writing to the caller. WithPairsAdded finds the last script named, then puts a
 * script comment where it changes, the notes and the pair itself.
 */
#include "pair_appending.h"

#include <cstdio>

#include "comparison_replay.h"
#include "review_mark.h"

namespace {

// The last script comment in a file's bytes, so that pairs added at its end
// name a script only when it changes; empty without one.
std::string LastScriptComment(const std::string& bytes) {
    std::string script;
    ReadComparisonBytes(bytes, [&](const LineEvent& event) {
        std::string name;
        if (event.offset == 0 && ScriptCommentName(*event.physical, &name)) script = name;
    });
    return script;
}

std::string PairText(int number, std::string_view key, std::string_view translation) {
    char counter[16];
    std::snprintf(counter, sizeof counter, "%04d", number % 10000);
    std::string text = std::string(kSourceMark) + counter + kSourceMark;
    text += key;
    text += "\r\n";
    text += kTranslationMark;
    text += counter;
    text += kTranslationMark;
    text += translation;
    text += "\r\n\r\n";
    return text;
}

}  // namespace

std::string WithPairsAdded(std::string bytes, const std::vector<AddedPair>& pairs) {
    if (bytes.empty()) bytes = kByteOrderMark;
    // An unfinished last line is closed first, so that the first addition starts on its own line.
    if (bytes.back() != '\n' && bytes != kByteOrderMark) bytes += "\r\n";
    std::string script = LastScriptComment(bytes);
    int number = 0;
    for (const AddedPair& pair : pairs) {
        if (!pair.script.empty() && pair.script != script) {
            script = pair.script;
            bytes += "; " + script + "\r\n\r\n";
        }
        bytes += AnnotationText(pair.notes, pair.marked, "\r\n");
        // Numbers start at 0 in each call; PairText prints 7 as 0007 and wraps 10000 to 0000.
        bytes += PairText(number++, pair.key, pair.translation);
    }
    return bytes;
}
