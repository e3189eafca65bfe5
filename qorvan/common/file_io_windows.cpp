// file_io's Win32 edge: CREATE_NEW against planted files and links, wide
// paths, FlushFileBuffers before MoveFileExW written through, and a lock file
// opened without sharing and deleted on close.
#include "file_io.h"

#include <windows.h>

namespace fs = std::filesystem;

namespace {

// Attempts run from 0 to 15; when all sixteen names are taken, WriteFileDurably gives up with
// kExists instead of searching on.
constexpr unsigned kTemporaryAttempts = 16;

FileFailure FailureOf(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_NAME: return FileFailure::kMissing;
        case ERROR_ACCESS_DENIED: case ERROR_WRITE_PROTECT: return FileFailure::kDenied;
        case ERROR_SHARING_VIOLATION: case ERROR_LOCK_VIOLATION: case ERROR_USER_MAPPED_FILE:
            return FileFailure::kInUse;
        case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: return FileFailure::kNoSpace;
        case ERROR_FILE_EXISTS: case ERROR_ALREADY_EXISTS: return FileFailure::kExists;
        default: return FileFailure::kOther;
    }
}

// Returns false so that a caller can fill the error and leave in one statement; error must not be
// null. Code 5 after the step "cannot open it for writing" gives kDenied and the detail "cannot
// open it for writing (Windows error 5)".
bool Fail(FileError* error, const std::string& step, DWORD code) {
    error->failure = FailureOf(code);
    error->detail = step + " (Windows error " + std::to_string(code) + ")";
    return false;
}

bool Fail(FileError* error, FileFailure failure, const std::string& detail) {
    error->failure = failure;
    error->detail = detail;
    return false;
}

// The name for messages; a name the code page cannot spell still reads as UTF-8.
std::string NameOf(const fs::path& path) {
    const std::wstring wide = path.filename().wstring();
    // The first call only counts the bytes, the second fills them. The length is passed
    // explicitly, so no NUL is counted, and an empty name ends as an empty string.
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string name(std::size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), int(wide.size()), &name[0], n, nullptr, nullptr);
    return name;
}

}  // namespace

PathKind KindOfPath(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        // Only these two codes mean that nothing is there; another failure, such as denied access,
        // gives kOther so that the path is not taken for free.
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? PathKind::kMissing : PathKind::kOther;
    }
    // Tested before the folder bit: a junction or a link to a folder carries both bits and would
    // otherwise pass for a plain folder.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::kLink;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::kFolder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return PathKind::kOther;
    return PathKind::kRegular;
}

FileError SystemFileError(const std::string& step, unsigned long code) {
    FileError error;
    Fail(&error, step, DWORD(code));
    return error;
}

bool IsMarkedReadOnly(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing file would
    // count as read-only.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool ProbeWritable(const fs::path& path, FileError* error) {
    // Opening is the whole test: nothing is created or written, and a link is opened itself rather
    // than its target. Full sharing tolerates other openers, but one that does not share writing
    // still makes this fail as kInUse.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Fail(error, "cannot open it for writing", GetLastError());
    CloseHandle(file);
    return true;
}

bool WriteFileDurably(const fs::path& target, const BytePieces& pieces, WriteMode mode, FileError* error) {
    fs::path temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; file == INVALID_HANDLE_VALUE && attempt < kTemporaryAttempts; ++attempt) {
        temporary = TemporaryPathFor(target, GetCurrentProcessId(), attempt);
        // CREATE_NEW fails on anything there, a link included: nothing is
        // ever written through a name someone else placed.
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Read at once, before another call can replace it. Only a taken name leads to the next
        // attempt; any other code would fail again under a new name, so it ends the write.
        const DWORD code = GetLastError();
        if (file == INVALID_HANDLE_VALUE && code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            return Fail(error, "cannot create " + NameOf(temporary), code);
        }
    }
    if (file == INVALID_HANDLE_VALUE) return Fail(error, FileFailure::kExists, "every temporary name beside it is taken");

    bool written = true;
    DWORD writeCode = 0;
    // Once a write fails, the loop condition turns later pieces into no-ops, and the false result
    // tells the producer to stop.
    pieces([&](const void* piece, std::size_t size) {
        const auto* from = static_cast<const uint8_t*>(piece);
        for (std::size_t left = size; written && left > 0;) {
            // WriteFile counts in 32 bits, so a large piece goes out in steps of at most 1 GiB:
            // 2.5 GiB takes three writes, of 1, 1 and 0.5 GiB.
            const DWORD chunk = left > (1u << 30) ? (1u << 30) : DWORD(left);
            DWORD done = 0;
            written = WriteFile(file, from, chunk, &done, nullptr) && done == chunk;
            if (!written) writeCode = GetLastError();
            from += chunk;
            left -= chunk;
        }
        return written;
    });
    std::string step = "cannot write " + NameOf(temporary);
    // Building the step text may have changed the last error, so the write's own code is put back
    // for the GetLastError below.
    if (!written) SetLastError(writeCode);
    // On the disk before it takes the target's place: after a power cut the
    // old file or the new one is there, never an empty one.
    if (written) {
        step = "cannot flush " + NameOf(temporary) + " to the disk";
        written = FlushFileBuffers(file) != 0;
    }
    DWORD code = GetLastError();
    // The handle is closed whether or not the write succeeded, but a close failure is reported
    // only when nothing failed earlier, so the first cause is kept. The close must also precede
    // the move, since the file was opened without sharing.
    if (!CloseHandle(file) && written) {
        written = false;
        code = GetLastError();
    }
    if (written) {
        step = mode == WriteMode::kReplace ? "cannot replace it" : "cannot create it";
        // Without MOVEFILE_REPLACE_EXISTING the move itself fails on an existing target, so no
        // separate existence check can be raced.
        const DWORD flags = MOVEFILE_WRITE_THROUGH | (mode == WriteMode::kReplace ? MOVEFILE_REPLACE_EXISTING : 0);
        written = MoveFileExW(temporary.c_str(), target.c_str(), flags) != 0;
        code = GetLastError();
    }
    if (!written) {
        // DeleteFileW may change the last error, which is why the code was saved before this
        // cleanup.
        DeleteFileW(temporary.c_str());
        return Fail(error, step, code);
    }
    return true;
}

FolderLock::~FolderLock() {
    // -1 marks a lock that was not acquired. Closing the handle is also what removes the lock
    // file.
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool FolderLock::Acquire(const fs::path& lockFile, FileError* error) {
    // No sharing: a second opener gets a sharing violation. Deleted on close,
    // also when the process is killed.
    HANDLE file = CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return Fail(error, NameOf(lockFile) + " is held", GetLastError());
    path_ = lockFile;
    handle_ = reinterpret_cast<intptr_t>(file);
    return true;
}
