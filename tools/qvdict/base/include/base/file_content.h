// The one way the tool reads a file whole, on every system: the bytes copied
// into memory, so that what a command plans on cannot change under it and a
// file stays free for an editor to replace meanwhile. What cannot be read is
// refused with the reason, in the words file_io uses for its writes.
#ifndef QORVAN_TOOLS_QVDICT_FILE_CONTENT_H
#define QORVAN_TOOLS_QVDICT_FILE_CONTENT_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file_io.h"

namespace qvdict::base {

// What is read besides a plain file itself.
enum class FileKinds {
    // A link is followed and a pipe read to its end; a folder is refused.
    kFileOrStream,
    // Only a plain file itself: a link, folder, pipe or device is refused
    // with kNotRegular, without following or blocking on it. For the game's
    // own files, where a planted link must not redirect what is read.
    kPlainFileOnly,
};

// The whole file at path into *bytes (std::string, std::vector<char> or
// std::vector<uint8_t>), replacing what they held. False, with the bytes
// empty and the reason in *error when given, when it cannot be read.
template <class Bytes>
bool ReadWholeFile(const std::filesystem::path& path, Bytes* bytes, FileError* error = nullptr,
                   FileKinds kinds = FileKinds::kFileOrStream);

// A file's bytes held for readers that keep views into them: the bytes stay
// where they are when the holder is moved.
class FileContent {
public:
    FileContent() = default;
    FileContent(FileContent&& other) noexcept
        : bytes_(std::move(other.bytes_)), size_(std::exchange(other.size_, 0)) {}
    FileContent& operator=(FileContent&& other) noexcept {
        bytes_ = std::move(other.bytes_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }

    // False when the file cannot be read (missing, no permission, a folder);
    // the bytes are then empty.
    bool Read(const std::filesystem::path& path, FileError* error = nullptr);
    std::string_view bytes() const { return std::string_view(bytes_.get(), size_); }

private:
    std::unique_ptr<char[]> bytes_;  // unset before it is read over: a large file's room costs no pass
    std::size_t size_ = 0;
};

}  // namespace qvdict::base

#endif
