// Mapping through a file mapping object. Windows refuses to cut short a file
// while a view of it is mapped, so the view stays whole.
#include <windows.h>

#include <cstdint>

#include "file_content.h"

bool MapWholeFile(const std::filesystem::path& path, const char** bytes, std::size_t* size) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER length{};
    const void* view = nullptr;
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &length) && length.QuadPart > 0 &&
        uint64_t(length.QuadPart) <= SIZE_MAX) {
        // Of the size read: a file cut short since then is refused here.
        const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, DWORD(uint64_t(length.QuadPart) >> 32),
                                                  DWORD(length.QuadPart), nullptr);
        if (mapping != nullptr) {
            view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
            CloseHandle(mapping);
        }
    }
    CloseHandle(file);
    if (view == nullptr) return false;
    *bytes = static_cast<const char*>(view);
    *size = std::size_t(length.QuadPart);
    return true;
}

void UnmapWholeFile(const char* bytes, std::size_t) { UnmapViewOfFile(bytes); }
