// Files written so that nothing can trick or tear them, for the game's export
// and the tool alike: a new file is written under a temporary name of its own,
// created exclusively (never through a file or link already there), synced to
// the disk and then moved into place, the move itself written through. Paths
// are std::filesystem paths: wide on Windows, so every name the system can
// hold works. The tool reads files whole through its own reader
// (tools/qvdict/base/file_content.h), which reports failures in these words.
#ifndef QORVAN_COMMON_FILE_IO_H
#define QORVAN_COMMON_FILE_IO_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Why a file operation failed, as far as a person can act on it.
enum class FileFailure {
    kNone,
    kMissing,     // no such file or folder
    kDenied,      // no permission: a read-only file or folder, an account without rights
    kInUse,       // another program holds it (a sharing violation, a running executable)
    kNoSpace,     // the disk or the quota is full
    kExists,      // the target of a create-only write is there already
    kNotRegular,  // a link, a folder, a pipe or a device where a plain file belongs
    kOther,
};

struct FileError {
    FileFailure failure = FileFailure::kNone;
    std::string detail;  // the step and the system's own words, for people
};

// "permission denied", "in use by another program", ...: the failure alone.
const char* DescribeFileFailure(FileFailure failure);

// What a path names, without following a final link.
enum class PathKind { kMissing, kRegular, kFolder, kLink, kOther };
PathKind KindOfPath(const std::filesystem::path& path);

// A failure as the system reported it (errno; GetLastError on Windows) at
// a step ("cannot open it"), for the tool's reader of whole files.
FileError SystemFileError(const std::string& step, unsigned long code);

// Read-only by its own mark (Windows' read-only attribute, POSIX's missing
// write bits), whoever asks: an administrator may write it all the same.
bool IsMarkedReadOnly(const std::filesystem::path& path);

// Whether the existing file opens for writing now; nothing is changed.
bool ProbeWritable(const std::filesystem::path& path, FileError* error);

enum class WriteMode {
    kReplace,     // the target, if any, is replaced in one step
    kCreateOnly,  // fails with kExists when anything is at the target
};

// The temporary name a write to `target` uses in process `processId`:
// "TARGET.PID.tmp" first, then "TARGET.PID-N.tmp" when a name is taken.
std::filesystem::path TemporaryPathFor(const std::filesystem::path& target, unsigned long processId,
                                       unsigned attempt = 0);

// Writes `size` bytes to a fresh temporary file beside `target`, syncs it,
// and moves it onto `target` with the move written through to the disk. A
// replaced file's permission bits carry over to the new one. On failure the
// temporary file is gone and the target as it was.
bool WriteFileDurably(const std::filesystem::path& target, const void* bytes, std::size_t size, WriteMode mode,
                      FileError* error);

// Hands the bytes to write to `put` piece by piece; put returns false once a
// write has failed, and the rest is then not wanted.
using BytePieces = std::function<void(const std::function<bool(const void* bytes, std::size_t size)>& put)>;

// The same, the bytes made piece by piece as they are written, so that a
// large file is never whole in memory.
bool WriteFileDurably(const std::filesystem::path& target, const BytePieces& pieces, WriteMode mode, FileError* error);

// Holds a folder-wide lock for one writer at a time, through a lock file of
// the given name created in the folder; released (and the file removed where
// the system allows) when destroyed. A process that dies loses the lock.
class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // False with kInUse when another holds it, or another failure.
    bool Acquire(const std::filesystem::path& lockFile, FileError* error);

private:
    std::filesystem::path path_;
    intptr_t handle_ = -1;
};

#endif
