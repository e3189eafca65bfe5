// UTF-8 as the tool reads and reports it: decoding, columns, text quoted in
// messages, JSON strings and counted nouns.
#ifndef QORVAN_TOOLS_QVDICT_TEXT_REPORT_H
#define QORVAN_TOOLS_QVDICT_TEXT_REPORT_H

#include <cstddef>
#include <string>
#include <string_view>

// Decodes the character at bytes[*at]; false (and one byte consumed) when invalid.
bool DecodeUtf8(std::string_view bytes, std::size_t* at, char32_t* c);

// The byte offset of the first invalid sequence, or npos.
std::size_t FirstInvalidUtf8(std::string_view bytes);

// The character column, from 1, of a byte offset.
int ColumnOf(std::string_view bytes, std::size_t offset);

// "U+30FB"
std::string CodePoint(char32_t c);

// UTF-16 units of valid UTF-8 text: what the game counts a line's length in.
int Utf16Units(std::string_view utf8);

// The text in double quotes for a message, invalid bytes as \xNN, cut after
// maxCharacters with "...".
std::string Quoted(std::string_view bytes, int maxCharacters = 40);

std::string JsonString(const std::string& text);

// "1 pair", "2 pairs"; plural defaults to singular + "s".
std::string Counted(long long count, const std::string& singular, const std::string& plural = "");

#endif
