// Replacing a file on POSIX systems: the new file's data synced, then a rename,
// which replaces the target in one step.
#include "replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

bool ReplaceFileWith(const std::filesystem::path& from, const std::filesystem::path& to, std::string* error) {
    const int file = open(from.c_str(), O_RDONLY);
    const bool synced = file >= 0 && fsync(file) == 0;
    const int syncError = errno;
    if (file >= 0) close(file);
    if (!synced) {
        *error = std::string("cannot sync the new file: ") + std::strerror(syncError);
        return false;
    }
    std::error_code failure;
    std::filesystem::rename(from, to, failure);
    if (!failure) return true;
    *error = "cannot replace it: " + failure.message();
    return false;
}
