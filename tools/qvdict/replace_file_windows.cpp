// The Win32 edge of replacing a file: MoveFileEx, written through to the disk.
#include "replace_file.h"

#include <windows.h>

bool ReplaceFileWith(const std::filesystem::path& from, const std::filesystem::path& to, std::string* error) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    *error = "cannot replace it (Windows error " + std::to_string(GetLastError()) + ")";
    return false;
}
