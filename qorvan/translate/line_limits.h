// What the game can show of one line: the sizes of the buffers every line
// passes through, and the one character changed on its way to the game.
// Translation, the tool's check and the tests all read them here.
#ifndef QORVAN_TRANSLATE_LINE_LIMITS_H
#define QORVAN_TRANSLATE_LINE_LIMITS_H

constexpr int kLineUnits = 500;       // UTF-16 units of one line, source or translation
constexpr int kKeyTextBytes = 1500;   // UTF-8 bytes of one source line
// The text, its signature and a NUL, rounded up to a multiple of 4; also the
// capacity of every lookup, so a longer translation counts as missing.
constexpr int kKeyBufferBytes = 1568;
constexpr int kScriptLineBytes = 1000;  // GBK bytes the script hook hands the game
constexpr int kMessageUnits = 1000;     // UTF-16 units of a translated message box text

// The code pages Windows converts the game's text through: the game's own
// Shift-JIS lines, and the GBK it is handed to show.
constexpr unsigned kGameCodePage = 932;
constexpr unsigned kChineseCodePage = 936;

// Code page 936 has no katakana middle dot; the Latin one looks the same, and
// every line shown, translated or not, carries it instead.
constexpr char32_t kKatakanaMiddleDot = 0x30FB;
constexpr char32_t kMiddleDot = 0x00B7;
constexpr char32_t ShownCharacter(char32_t c) { return c == kKatakanaMiddleDot ? kMiddleDot : c; }

#endif
