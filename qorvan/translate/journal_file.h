// The journal's file, appended to in whole pieces: each piece lands at the
// file's end in one write call, so it is in the file, whole, as soon as the
// call returns, whichever process wrote it and however that process ends.
// One implementation per platform: journal_file_windows.cpp, journal_file_posix.cpp.
#ifndef QORVAN_TRANSLATE_JOURNAL_FILE_H
#define QORVAN_TRANSLATE_JOURNAL_FILE_H

#include <cstddef>

struct JournalFile;

// Opens path for appending, created when missing; null when it cannot be.
JournalFile* OpenJournalFile(const char* path);

// Writes the bytes at the end of the file in one write; false when they did
// not all get there.
bool AppendJournalFile(JournalFile* file, const char* bytes, std::size_t len);

void CloseJournalFile(JournalFile* file);

#endif
