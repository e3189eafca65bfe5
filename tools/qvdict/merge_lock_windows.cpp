#include "merge_lock.h"

#include <windows.h>

namespace {

constexpr DWORD kRetryMilliseconds = 10;

}  // namespace

// The file goes when its last handle closes; until then it cannot be opened
// again, so a merge that comes later waits for it to go and makes a new one.
MergeLock::~MergeLock() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool MergeLock::Acquire(const std::filesystem::path& lockFile, std::string* error) {
    for (;;) {
        HANDLE file = CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD failure = GetLastError();
            // Access denied: the file is going away with its last holder.
            if (failure == ERROR_ACCESS_DENIED || failure == ERROR_SHARING_VIOLATION) {
                Sleep(kRetryMilliseconds);
                continue;
            }
            *error = "cannot create " + lockFile.filename().u8string() + " (Windows error " +
                     std::to_string(failure) + ")";
            return false;
        }
        OVERLAPPED whole = {};
        if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
            *error = "cannot lock " + lockFile.filename().u8string() + " (Windows error " +
                     std::to_string(GetLastError()) + ")";
            CloseHandle(file);
            return false;
        }
        handle_ = reinterpret_cast<intptr_t>(file);
        path_ = lockFile;
        return true;
    }
}
