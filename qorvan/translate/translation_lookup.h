// A line's key and the order of its four lookups.
#ifndef QORVAN_TRANSLATE_TRANSLATION_LOOKUP_H
#define QORVAN_TRANSLATE_TRANSLATION_LOOKUP_H

#include <cstdint>

#include "context_signature.h"
#include "line_limits.h"
#include "secdic.h"

// A line's key in the key buffer: its UTF-8 text (textLen bytes, at most
// kKeyTextBytes; it may already stand at the buffer's start), the signature of
// the 32 bytes from its terminator, and a NUL. Returns the signed key's length.
int32_t BuildLineKey(char key[kKeyBufferBytes], const char* text, int32_t textLen,
                     const uint8_t signedBytes[kSignedBytes]);

// The four lookups of a line, in the order the game asks them.
enum class LookupStep { kTextSigned, kTextPlain, kImageSigned, kImagePlain, kNone };

// The order of the four lookups, whatever answers them: ask(step) gives the
// length of the translation that step finds, or a negative value; the first
// step that finds one answers. Without signedSteps only the plain steps are
// asked. answered, when given, receives that step.
template <class Ask>
int32_t AskInOrder(Ask ask, LookupStep* answered = nullptr, bool signedSteps = true) {
    // Both TextDic lookups come first: a translator's plain entry beats a
    // signed entry of a shipped image.
    constexpr LookupStep kOrder[] = {LookupStep::kTextSigned, LookupStep::kTextPlain, LookupStep::kImageSigned,
                                     LookupStep::kImagePlain};
    for (LookupStep step : kOrder) {
        if (!signedSteps && (step == LookupStep::kTextSigned || step == LookupStep::kImageSigned)) continue;
        const int32_t found = ask(step);
        if (found >= 0) {
            if (answered != nullptr) *answered = step;
            return found;
        }
    }
    if (answered != nullptr) *answered = LookupStep::kNone;
    return -1;
}

// Looks up the key buffer's source (plainLen bytes, followed by its 66-byte
// signature): TextDic signed, TextDic plain, ImageDic signed, ImageDic plain.
// The translation found is written over the key buffer; returns its length,
// or -1 when no dictionary has it (the buffer then still holds the key).
// Either dictionary may be null. answered, when given, receives the step that
// found it; without signedSteps only the plain entries are asked.
int32_t LookupInOrder(ISecDic* textDic, ISecDic* imageDic, char key[kKeyBufferBytes], int32_t plainLen,
                      LookupStep* answered = nullptr, bool signedSteps = true);

#endif
