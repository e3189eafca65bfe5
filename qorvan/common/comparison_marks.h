// The marks of a comparison text line, which the journal writes and the
// loader reads (the whole format is described in loader/comparison_text.h):
// a 10-byte prefix of a 3-byte mark, 4 bytes and a second 3-byte mark, then
// the text. Files are UTF-8 and may begin a line with a byte order mark.
#ifndef QORVAN_COMMON_COMPARISON_MARKS_H
#define QORVAN_COMMON_COMPARISON_MARKS_H

#include <cstdio>

constexpr int kMarkBytes = 3;
constexpr int kMarkPrefixBytes = 10;  // mark, 4 bytes, 3 bytes
constexpr char kSourceMark[] = "\xE2\x97\x8B";       // U+25CB
constexpr char kTranslationMark[] = "\xE2\x97\x8F";  // U+25CF
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr int kByteOrderMarkBytes = 3;

// The prefix of a line of the record numbered counter: the mark, the number's
// last four digits, the mark again; into out (kMarkPrefixBytes + 1 bytes, NUL
// ended). The journal and the tool's lists and added pairs number records so.
inline void PutMarkPrefix(char* out, const char* mark, int counter) {
    std::snprintf(out, kMarkPrefixBytes + 1, "%s%04u%s", mark, unsigned(counter) % 10000u, mark);
}

#endif
