// The lookup order of one line, and the fixed sizes of its working buffers.
#ifndef QORVAN_TRANSLATE_TRANSLATION_LOOKUP_H
#define QORVAN_TRANSLATE_TRANSLATION_LOOKUP_H

#include <cstdint>

#include "context_signature.h"
#include "secdic.h"

constexpr int kLineUnits = 500;        // UTF-16 units of one line
constexpr int kKeyTextBytes = 1500;    // UTF-8 bytes of one source line
// The text, its signature and a NUL, rounded up to a multiple of 4.
constexpr int kKeyBufferBytes = 1568;

// The four lookups of a line, in the order the game asks them.
enum class LookupStep { kTextSigned, kTextPlain, kImageSigned, kImagePlain, kNone };

// Looks up the key buffer's source (plainLen bytes, followed by its 66-byte
// signature): TextDic signed, TextDic plain, ImageDic signed, ImageDic plain.
// The translation found is written over the key buffer; returns its length,
// or -1 when no dictionary has it (the buffer then still holds the key).
// Either dictionary may be null. answered, when given, receives the step that
// found it; without signedSteps only the plain entries are asked.
int32_t LookupInOrder(ISecDic* textDic, ISecDic* imageDic, char key[kKeyBufferBytes], int32_t plainLen,
                      LookupStep* answered = nullptr, bool signedSteps = true);

#endif
