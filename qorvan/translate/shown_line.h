// The script line the game shows now: its key as the journal writes it and
// the translation the player sees, for a line flagged from inside the game.
#ifndef QORVAN_TRANSLATE_SHOWN_LINE_H
#define QORVAN_TRANSLATE_SHOWN_LINE_H

#include <cstdint>

#include "line_limits.h"

struct ShownLine {
    int32_t keyLen;          // 0 until the first script line with text
    int32_t translationLen;  // 0: shown without a translation
    char key[kKeyBufferBytes];
    char translation[kKeyBufferBytes];
};

// Written by the script text hook, read by the message loop, both under the
// translation lock.
extern ShownLine LastShownLine;

// A script line now shown: its signed key (keyLen bytes, text and signature),
// for now without a translation. A line without text leaves the last one, and
// gives false.
bool RecordShownLine(ShownLine* shown, const char* key, int32_t keyLen);
// The translation the line recorded last shows; 0 bytes when it shows its source.
void RecordShownTranslation(ShownLine* shown, const char* translation, int32_t len);

#endif
