// file_io on POSIX systems: O_EXCL and O_NOFOLLOW against planted files and
// links, fsync of the file and of its folder, flock for the folder lock.
#include "file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;

namespace {

// A few taken names are a leftover or a planted file; this many, an attack.
constexpr unsigned kTemporaryAttempts = 16;

// ENOTDIR counts as missing, since nothing can exist below a name that is no folder. ELOOP is what
// opening a final link with O_NOFOLLOW gives, and EWOULDBLOCK is flock's answer when another holds
// the lock.
FileFailure FailureOf(int code) {
    switch (code) {
        case ENOENT: case ENOTDIR: return FileFailure::kMissing;
        case EACCES: case EPERM: case EROFS: return FileFailure::kDenied;
        case ETXTBSY: case EBUSY: case EWOULDBLOCK: return FileFailure::kInUse;
        case ENOSPC: case EDQUOT: return FileFailure::kNoSpace;
        case EEXIST: return FileFailure::kExists;
        case ELOOP: case EISDIR: return FileFailure::kNotRegular;
        default: return FileFailure::kOther;
    }
}

// Returns false so that a caller can report and return in one statement.
bool Fail(FileError* error, const std::string& step, int code) {
    error->failure = FailureOf(code);
    error->detail = step + ": " + std::strerror(code);
    return false;
}

// For failures found by this code's own checks, with no errno behind them.
bool Fail(FileError* error, FileFailure failure, const std::string& detail) {
    error->failure = failure;
    error->detail = detail;
    return false;
}

bool WriteAll(int file, const uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        // write may take fewer bytes than asked: if 4 of 10 went out, the next round writes the 6
        // from offset 4.
        const ssize_t done = write(file, bytes, size);
        // A signal came before anything was written, so the same bytes are tried again.
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            // A return of 0 sets no errno, and the caller reads errno for the reason.
            if (done == 0) errno = EIO;
            return false;
        }
        bytes += done;
        size -= std::size_t(done);
    }
    return true;
}

// The rename or link reaches the disk only with its folder's entry.
bool SyncFolderOf(const fs::path& target) {
    // A bare name such as t.bin has an empty parent path, which open would not accept.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    const bool synced = fsync(dir) == 0;
    // close may change errno, and the caller is to see the code of fsync.
    const int code = errno;
    close(dir);
    errno = code;
    return synced;
}

}  // namespace

PathKind KindOfPath(const fs::path& path) {
    struct stat info;
    // Any other failure, such as a folder that may not be searched, does not prove the name is
    // free, so it is not kMissing.
    if (lstat(path.c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR ? PathKind::kMissing : PathKind::kOther;
    if (S_ISREG(info.st_mode)) return PathKind::kRegular;
    if (S_ISDIR(info.st_mode)) return PathKind::kFolder;
    if (S_ISLNK(info.st_mode)) return PathKind::kLink;
    return PathKind::kOther;
}

FileError SystemFileError(const std::string& step, unsigned long code) {
    FileError error;
    Fail(&error, step, int(code));
    return error;
}

bool IsMarkedReadOnly(const fs::path& path) {
    struct stat info;
    // All three write bits must be clear: 0444 counts as read-only, 0644 does not. A path that
    // lstat cannot reach gives false.
    return lstat(path.c_str(), &info) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool ProbeWritable(const fs::path& path, FileError* error) {
    // O_NONBLOCK makes the open of a pipe without a reader fail instead of waiting for one.
    const int file = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) return Fail(error, "cannot open it for writing", errno);
    close(file);
    return true;
}

bool WriteFileDurably(const fs::path& target, const BytePieces& pieces, WriteMode mode, FileError* error) {
    // A replaced file's permission bits carry over (an executable stays one).
    mode_t permissions = 0644;
    struct stat old;
    // The mask drops the file type bits: 0100751 becomes 0751. A link at the target is not
    // followed, and the default stays.
    if (lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) permissions = old.st_mode & 07777;

    fs::path temporary;
    int file = -1;
    for (unsigned attempt = 0; file < 0 && attempt < kTemporaryAttempts; ++attempt) {
        temporary = TemporaryPathFor(target, static_cast<unsigned long>(getpid()), attempt);
        // 0600 keeps other users from reading the file until it is complete and gets its final
        // permissions.
        file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a taken name is worth another attempt.
        if (file < 0 && errno != EEXIST) return Fail(error, "cannot create " + temporary.filename().string(), errno);
    }
    if (file < 0) return Fail(error, FileFailure::kExists, "every temporary name beside it is taken");

    bool written = true;
    int writeCode = 0;
    // Once a write has failed, later pieces are skipped even if the producer ignores the false it
    // gets. The code is saved at once, as the producer's own calls may change errno.
    pieces([&](const void* piece, std::size_t size) {
        if (written && !WriteAll(file, static_cast<const uint8_t*>(piece), size)) {
            written = false;
            writeCode = errno;
        }
        return written;
    });
    std::string step = "cannot write " + temporary.filename().string();
    if (!written) errno = writeCode;
    if (written) {
        step = "cannot set the permissions of " + temporary.filename().string();
        // Unlike the mode given to open, this one is not cut down by the umask.
        written = fchmod(file, permissions) == 0;
    }
    if (written) {
        step = "cannot sync " + temporary.filename().string() + " to the disk";
        // The bytes must be on the disk before the name moves, or a crash could leave the target's
        // name on an incomplete file.
        written = fsync(file) == 0;
    }
    int code = errno;
    // close can report a delayed write error; an earlier failure keeps its own code.
    if (close(file) != 0 && written) {
        written = false;
        code = errno;
    }
    if (written) {
        if (mode == WriteMode::kReplace) {
            step = "cannot replace it";
            written = rename(temporary.c_str(), target.c_str()) == 0;
        } else {
            // link() never replaces: whatever appeared at the target stays.
            step = "cannot create it";
            written = link(temporary.c_str(), target.c_str()) == 0;
        }
        code = errno;
    }
    // After link this drops the second name, and after a failure the unfinished file; after rename
    // there is nothing left to remove. The code was saved above, so unlink cannot disturb it.
    unlink(temporary.c_str());
    if (!written) return Fail(error, step, code);
    if (!SyncFolderOf(target)) return Fail(error, "cannot sync the folder to the disk", errno);
    return true;
}

FolderLock::~FolderLock() {
    // A lock that was never acquired must not remove the file of whoever holds it.
    if (handle_ < 0) return;
    // Unlinked while still held: a writer that opened the old file finds, once
    // it holds it, that the path names another and tries again.
    unlink(path_.c_str());
    close(int(handle_));
}

bool FolderLock::Acquire(const fs::path& lockFile, FileError* error) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int file = open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (file < 0) return Fail(error, "cannot open " + lockFile.filename().string(), errno);
        if (flock(file, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            close(file);
            return Fail(error, lockFile.filename().string() + " is held", code);
        }
        struct stat held, named;
        // flock holds the opened file, not its name. If the last holder unlinked it between open
        // and flock, another writer could create and lock a new file at the path, so device and
        // inode must match before the lock counts.
        if (fstat(file, &held) == 0 && lstat(lockFile.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            path_ = lockFile;
            handle_ = file;
            return true;
        }
        // Gives up the lock on the outdated file; the next round opens or creates the one the path
        // names now.
        close(file);
    }
    return Fail(error, FileFailure::kInUse, lockFile.filename().string() + " keeps changing");
}
