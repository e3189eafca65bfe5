// Text and files as the Windows test programs and the demo handle them: code
// page conversions done by Windows itself, whole files read and written, and
// the context signature of a place in a script buffer.
#ifndef QORVAN_TESTSUPPORT_GAME_TEXT_H
#define QORVAN_TESTSUPPORT_GAME_TEXT_H

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "line_limits.h"


// Throw std::runtime_error for text the code page cannot hold.
std::wstring Wide(UINT codePage, const std::string& bytes);
std::string Narrow(UINT codePage, const std::wstring& wide);
std::string Convert(UINT from, UINT to, const std::string& bytes);

// Throw std::runtime_error when the file cannot be written or read whole.
void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);

// "//" and the 32 bytes from a line's terminator on, in upper-case hexadecimal:
// what ties a translation or a journal record to that place in the script.
std::string SignatureAt(const std::string& buffer, std::size_t terminator);

// The keys of the journal's records, in file order: a source line
// "○NNNN○" KEY followed by an empty translation line "●NNNN●".
std::vector<std::string> JournalKeys(const std::string& journal);

#endif
