#include "base/file_content.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <utility>

#include "base/prefault.h"

namespace qvdict::base {

namespace fs = std::filesystem;

FileContent::~FileContent() { Release(); }

FileContent::FileContent(FileContent&& other) noexcept
    : mapped_(std::exchange(other.mapped_, nullptr)), size_(std::exchange(other.size_, 0)), read_(std::move(other.read_)) {}

FileContent& FileContent::operator=(FileContent&& other) noexcept {
    if (this != &other) {
        Release();
        mapped_ = std::exchange(other.mapped_, nullptr);
        size_ = std::exchange(other.size_, 0);
        read_ = std::move(other.read_);
    }
    return *this;
}

void FileContent::Release() {
    if (mapped_ != nullptr) UnmapWholeFile(mapped_, size_);
    mapped_ = nullptr;
    size_ = 0;
    read_.clear();
}

void FileContent::LetGoBefore(std::size_t offset) const {
    if (mapped_ != nullptr) ForgetMappedPages(mapped_, std::min(offset, size_));
}

bool FileContent::Read(const fs::path& path, FileReading how) {
    Release();
    // A folder opens as a stream on POSIX systems, with a size nothing can hold.
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::is_directory(status)) return false;
    // A pipe is opened once: a try at mapping it would take its writer's bytes away.
    if (how == FileReading::kMappedWherePossible && fs::is_regular_file(status) &&
        MapWholeFile(path, &mapped_, &size_)) {
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Read in one piece where the size is known; what cannot seek, or has
    // grown since, still reads to its end.
    const std::streamoff size = in.rdbuf()->pubseekoff(0, std::ios::end, std::ios::in);
    if (size > 0) {
        in.rdbuf()->pubseekpos(0, std::ios::in);
        read_.resize(std::size_t(size));
        PrefaultForWriting(read_.data(), read_.size());
        in.read(read_.data(), size);
        read_.resize(std::size_t(in.gcount()));
    }
    char chunk[64 * 1024];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) read_.insert(read_.end(), chunk, chunk + in.gcount());
    if (in.bad()) {
        read_.clear();
        return false;
    }
    return true;
}

bool ReadWhole(const std::filesystem::path& path, std::string* bytes) {
    FileContent content;
    const bool read = content.Read(path);
    bytes->assign(content.bytes());
    return read;
}

}  // namespace qvdict::base
