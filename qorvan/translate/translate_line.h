// One line of the game's Shift-JIS text, translated for the game (GBK) or for
// a message box (UTF-16). A line without translation comes back as it was.
#ifndef QORVAN_TRANSLATE_TRANSLATE_LINE_H
#define QORVAN_TRANSLATE_TRANSLATE_LINE_H

#include <cstdint>

// source: len bytes of code page 932 text; the byte at source + len is its
// terminating NUL, which begins the 32 bytes of its context signature.
// Returns the bytes (units) written, without terminator; 0 for every failure,
// including an output buffer too small for the whole text.
int32_t TranslateLine(const char* source, int32_t len, char* out, int32_t capacity, bool journal);
int32_t TranslateLineWide(const char* source, int32_t len, wchar_t* out, int32_t capacity, bool journal);

#endif
