/*
 * Appends the journal's pieces through a POSIX descriptor opened in append mode.
 */
#include "journal_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <new>

struct JournalFile {
    int fd;
};

JournalFile* OpenJournalFile(const char* path) {
    // O_APPEND: every write lands at the end, also between other processes' writes.
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    auto* file = new (std::nothrow) JournalFile{fd};
    // Without the struct nothing would hold the descriptor, so it is closed before null is
    // returned.
    if (file == nullptr) close(fd);
    return file;
}

bool AppendJournalFile(JournalFile* file, const char* bytes, std::size_t len) {
    // A short count is a failure too.
    return write(file->fd, bytes, len) == ssize_t(len);
}

void CloseJournalFile(JournalFile* file) {
    close(file->fd);
    delete file;
}
