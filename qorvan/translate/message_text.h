// Whether a message box string of the game is Shift-JIS (the game's own text,
// to translate) or code page 936 text (already Chinese).
#ifndef QORVAN_TRANSLATE_MESSAGE_TEXT_H
#define QORVAN_TRANSLATE_MESSAGE_TEXT_H

// Walks the NUL-terminated string: a byte from 0x80 to 0x9F can only be a
// Shift-JIS lead byte, so it decides for Shift-JIS; a byte of 0xA0 or more
// starts a two-byte character of either code page and is skipped with its
// trail byte. Reaching the terminator decides for code page 936, so the empty
// string is code page 936 text. Reads nothing past the terminator.
bool IsShiftJisText(const char* text);

#endif
