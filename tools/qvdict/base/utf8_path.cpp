#include "base/utf8_path.h"

#include <system_error>

namespace qvdict::base {

namespace fs = std::filesystem;

// u8path and u8string convert between UTF-8 and the system's own path
// encoding: UTF-16 on Windows, the bytes as they are elsewhere.
fs::path PathOf(const std::string& utf8) { return fs::u8path(utf8); }

std::string Utf8Of(const fs::path& path) { return path.u8string(); }

std::FILE* OpenForReading(const fs::path& path) {
#ifdef _WIN32
    return _wfopen(path.c_str(), L"rb");
#else
    return std::fopen(path.c_str(), "rb");
#endif
}

std::FILE* OpenUtf8(const char* path) { return OpenForReading(PathOf(path)); }

std::vector<FolderEntry> ReadFolderUtf8(const std::string& folder) {
    std::vector<FolderEntry> entries;
    std::error_code error;
    for (fs::directory_iterator it(PathOf(folder), error), end; !error && it != end; it.increment(error)) {
        std::error_code kindError;
        entries.push_back({Utf8Of(it->path().filename()), it->is_directory(kindError)});
    }
    return entries;
}

bool IsAsciiName(const std::string& name) {
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace qvdict::base
