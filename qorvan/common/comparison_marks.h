// The marks of a comparison text line, which the journal writes and the
// loader reads (the whole format is described in loader/comparison_text.h):
// a 10-byte prefix of a 3-byte mark, 4 bytes and a second 3-byte mark, then
// the text. Files are UTF-8 and may begin a line with a byte order mark.
#ifndef QORVAN_COMMON_COMPARISON_MARKS_H
#define QORVAN_COMMON_COMPARISON_MARKS_H

constexpr int kMarkBytes = 3;
constexpr int kMarkPrefixBytes = 10;  // mark, 4 bytes, 3 bytes
constexpr char kSourceMark[] = "\xE2\x97\x8B";       // U+25CB
constexpr char kTranslationMark[] = "\xE2\x97\x8F";  // U+25CF
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr int kByteOrderMarkBytes = 3;

#endif
