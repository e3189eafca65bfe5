/*
 * Holds an exclusive flock on the lock file from Acquire until destruction. Acquire waits, then
 * checks that the path still names the file it locked, because the destructor removes that name
 * before closing.
 */
#include "merge_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

MergeLock::~MergeLock() {
    if (handle_ < 0) return;
    // Removed while still held: whoever waits on the removed file sees it is
    // no longer the lock file and tries again.
    unlink(path_.c_str());
    close(int(handle_));
}

bool MergeLock::Acquire(const std::filesystem::path& lockFile, std::string* error) {
    const std::string name = lockFile.filename().string();
    for (;;) {
        // O_NOFOLLOW makes a symbolic link here an error; O_CLOEXEC keeps started programs from
        // inheriting the lock.
        const int file = open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (file < 0) {
            *error = "cannot create " + name + ": " + std::strerror(errno);
            return false;
        }
        int locked;
        while ((locked = flock(file, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            *error = "cannot lock " + name + ": " + std::strerror(errno);
            close(file);
            return false;
        }
        struct stat held, named;
        // Device and inode together identify a file; on a mismatch the loop opens the path afresh.
        if (fstat(file, &held) == 0 && stat(lockFile.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            handle_ = file;
            path_ = lockFile;
            return true;
        }
        close(file);
    }
}
