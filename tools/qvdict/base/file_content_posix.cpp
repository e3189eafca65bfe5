// Reading through open and read. O_NOFOLLOW keeps a link from being
// followed where only a plain file will do, and O_NONBLOCK keeps a pipe
// without a writer from holding the open until fstat refuses it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file_reading_edge.h"

namespace qvdict::base {

OpenFile::~OpenFile() {
    if (handle_ >= 0) close(int(handle_));
}

bool OpenFile::Open(const std::filesystem::path& path, FileKinds kinds, FileError* error) {
    const bool plainOnly = kinds == FileKinds::kPlainFileOnly;
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | (plainOnly ? O_NOFOLLOW | O_NONBLOCK : 0));
    if (file < 0) {
        *error = SystemFileError("cannot open it", unsigned(errno));
        return false;
    }
    handle_ = file;
    struct stat info {};
    if (fstat(file, &info) != 0 || S_ISDIR(info.st_mode) || (plainOnly && !S_ISREG(info.st_mode))) {
        error->failure = FileFailure::kNotRegular;
        error->detail = S_ISDIR(info.st_mode) ? "a folder, not a file" : "not a plain file (a pipe or a device)";
        return false;
    }
    if (S_ISREG(info.st_mode)) size_ = std::size_t(info.st_size);
    return true;
}

bool OpenFile::Read(char* at, std::size_t room, std::size_t* got, FileError* error) {
    for (;;) {
        const ssize_t done = read(int(handle_), at, room);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) {
            *error = SystemFileError("cannot read it", unsigned(errno));
            return false;
        }
        *got = std::size_t(done);
        return true;
    }
}

}  // namespace qvdict::base
