// One line of the game's Shift-JIS text, translated for the game (GBK) or for
// a message box (UTF-16). A line without translation comes back as it was.
#ifndef QORVAN_TRANSLATE_TRANSLATE_LINE_H
#define QORVAN_TRANSLATE_TRANSLATE_LINE_H

#include <cstdint>

// TranslateLine's result for a source longer than a line (500 UTF-16 units):
// nothing was looked up or written, and the game shows its own bytes.
constexpr int32_t kSourceTooLong = -1;

// source: len bytes of code page 932 text; the byte at source + len is its
// terminating NUL, which begins the 32 bytes of its context signature.
// Returns the bytes (units) written, without terminator; 0 for every other
// failure, including an output buffer too small for the whole text.
// TranslateLine shows the source in place of a translation too long to
// deliver; TranslateLineWide then gives 0.
int32_t TranslateLine(const char* source, int32_t len, char* out, int32_t capacity, bool journal);
int32_t TranslateLineWide(const char* source, int32_t len, wchar_t* out, int32_t capacity, bool journal);

#endif
