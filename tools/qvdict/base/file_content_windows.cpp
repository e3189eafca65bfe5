// Reading through CreateFileW and ReadFile, shared for reading, writing and
// deleting so that an editor saving a file meanwhile, or import's own
// rename, is never refused. Where only a plain file will do, a link
// (a reparse point) is opened as itself and refused.
#include <windows.h>

#include "file_reading_edge.h"

namespace qvdict::base {

OpenFile::~OpenFile() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool OpenFile::Open(const std::filesystem::path& path, FileKinds kinds, FileError* error) {
    const bool plainOnly = kinds == FileKinds::kPlainFileOnly;
    const PathKind kind = KindOfPath(path);
    const auto refuse = [error](const char* why) {
        error->failure = FileFailure::kNotRegular;
        error->detail = why;
        return false;
    };
    if (kind == PathKind::kFolder) return refuse("a folder, not a file");
    if (plainOnly && kind == PathKind::kLink) return refuse("a link, not a file");
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN | (plainOnly ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = SystemFileError("cannot open it", GetLastError());
        return false;
    }
    handle_ = reinterpret_cast<intptr_t>(file);
    BY_HANDLE_FILE_INFORMATION info;
    const bool disk = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info);
    if (disk && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return refuse("a folder, not a file");
    if (plainOnly && (!disk || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)) {
        return refuse("not a plain file (a link, a pipe or a device)");
    }
    if (disk) size_ = (std::size_t(info.nFileSizeHigh) << 16 << 16) | info.nFileSizeLow;
    return true;
}

bool OpenFile::Read(char* at, std::size_t room, std::size_t* got, FileError* error) {
    // ReadFile takes a 32-bit count.
    const DWORD asked = room > 0x40000000 ? 0x40000000 : DWORD(room);
    DWORD done = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), at, asked, &done, nullptr)) {
        const DWORD code = GetLastError();
        // A pipe whose writer has gone ends there.
        if (code == ERROR_BROKEN_PIPE) {
            *got = 0;
            return true;
        }
        *error = SystemFileError("cannot read it", code);
        return false;
    }
    *got = done;
    return true;
}

}  // namespace qvdict::base
