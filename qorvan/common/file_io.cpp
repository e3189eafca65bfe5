// The portable half of file_io: names and words; the system calls are in
// file_io_posix.cpp and file_io_windows.cpp.
#include "file_io.h"

#include <string>

const char* DescribeFileFailure(FileFailure failure) {
    switch (failure) {
        case FileFailure::kNone: return "no failure";
        case FileFailure::kMissing: return "not found";
        case FileFailure::kDenied: return "permission denied";
        case FileFailure::kInUse: return "in use by another program";
        case FileFailure::kNoSpace: return "the disk is full";
        case FileFailure::kExists: return "already exists";
        case FileFailure::kNotRegular: return "not a plain file";
        case FileFailure::kOther: break;
    }
    // Reached by kOther and by a value outside the enumerators, so the result is never null.
    return "failed";
}

std::filesystem::path TemporaryPathFor(const std::filesystem::path& target, unsigned long processId,
                                       unsigned attempt) {
    std::string ending = "." + std::to_string(processId);
    if (attempt > 0) ending += "-" + std::to_string(attempt);
    ending += ".tmp";
    std::filesystem::path temporary = target;
    // += extends the file name, where /= would add a folder level. The temporary file thus stays
    // in the target's folder, as rename and link cannot cross file systems.
    temporary += ending;
    return temporary;
}

bool WriteFileDurably(const std::filesystem::path& target, const void* bytes, std::size_t size, WriteMode mode,
                      FileError* error) {
    // The buffer goes out as a single piece. The result of put can be dropped here, as the POSIX
    // writer remembers a failed write itself.
    return WriteFileDurably(
        target, [&](const std::function<bool(const void*, std::size_t)>& put) { put(bytes, size); }, mode, error);
}
