#include "base/file_content.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "file_reading_edge.h"

namespace qvdict::base {

namespace {

// Reads the file to its end into room made by grow(bytes), which keeps what
// is there; returns the size read, or fails.
template <class Grow>
bool ReadToEnd(OpenFile& file, Grow grow, std::size_t* size, FileError* why) {
    // The size known, the room is made once and read into at once; what has
    // no size, or has grown since, still reads to its end.
    std::size_t room = file.SizeHint(), filled = 0;
    char* at = grow(room);
    for (;;) {
        std::size_t got = 0;
        if (filled == room) {
            // Whether anything is left, without growing the room for nothing.
            char probe[4096];
            if (!file.Read(probe, sizeof probe, &got, why)) return false;
            if (got == 0) break;
            room = filled + got + (filled < 65536 ? 65536 : filled / 2);
            at = grow(room);
            std::copy(probe, probe + got, at + filled);
            filled += got;
            continue;
        }
        if (!file.Read(at + filled, room - filled, &got, why)) return false;
        if (got == 0) break;
        filled += got;
    }
    *size = filled;
    return true;
}

}  // namespace

template <class Bytes>
bool ReadWholeFile(const std::filesystem::path& path, Bytes* bytes, FileError* error, FileKinds kinds) {
    FileError ignored;
    FileError* why = error != nullptr ? error : &ignored;
    *why = FileError{};
    bytes->clear();
    OpenFile file;
    std::size_t size = 0;
    const auto grow = [bytes](std::size_t room) {
        bytes->resize(room);
        return reinterpret_cast<char*>(bytes->data());
    };
    if (!file.Open(path, kinds, why) || !ReadToEnd(file, grow, &size, why)) {
        bytes->clear();
        return false;
    }
    bytes->resize(size);
    return true;
}

bool FileContent::Read(const std::filesystem::path& path, FileError* error) {
    FileError ignored;
    FileError* why = error != nullptr ? error : &ignored;
    *why = FileError{};
    bytes_.reset();
    size_ = 0;
    OpenFile file;
    // Room that is read over at once: made without setting it first.
    std::size_t had = 0;
    const auto grow = [this, &had](std::size_t room) {
        std::unique_ptr<char[]> larger(new char[room > 0 ? room : 1]);
        if (bytes_) std::copy(bytes_.get(), bytes_.get() + had, larger.get());
        bytes_ = std::move(larger);
        had = room;
        return bytes_.get();
    };
    if (!file.Open(path, FileKinds::kFileOrStream, why) || !ReadToEnd(file, grow, &size_, why)) {
        bytes_.reset();
        size_ = 0;
        return false;
    }
    return true;
}

template bool ReadWholeFile(const std::filesystem::path&, std::string*, FileError*, FileKinds);
template bool ReadWholeFile(const std::filesystem::path&, std::vector<char>*, FileError*, FileKinds);
template bool ReadWholeFile(const std::filesystem::path&, std::vector<uint8_t>*, FileError*, FileKinds);

}  // namespace qvdict::base
