#include "journal_file.h"

#include <windows.h>

#include <new>

struct JournalFile {
    HANDLE handle;
};

JournalFile* OpenJournalFile(const char* path) {
    // Append access alone: the system puts every write at the end of the file,
    // also between the writes of other processes appending to it. Readers
    // (a translator copying the file, another game) are let in.
    HANDLE handle = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    auto* file = new (std::nothrow) JournalFile{handle};
    if (file == nullptr) CloseHandle(handle);
    return file;
}

bool AppendJournalFile(JournalFile* file, const char* bytes, std::size_t len) {
    if (len > MAXDWORD) return false;
    DWORD written = 0;
    return WriteFile(file->handle, bytes, DWORD(len), &written, nullptr) && written == len;
}

void CloseJournalFile(JournalFile* file) {
    CloseHandle(file->handle);
    delete file;
}
