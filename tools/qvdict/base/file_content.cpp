#include "base/file_content.h"

#include "file_reading_edge.h"

namespace qvdict::base {

template <class Bytes>
bool ReadWholeFile(const std::filesystem::path& path, Bytes* bytes, FileError* error, FileKinds kinds) {
    FileError ignored;
    FileError* why = error != nullptr ? error : &ignored;
    *why = FileError{};
    bytes->clear();
    OpenFile file;
    if (!file.Open(path, kinds, why)) return false;
    // Read in one piece where the size is known; what has no size, or has
    // grown since, still reads to its end.
    std::size_t filled = 0;
    bytes->resize(file.SizeHint());
    for (;;) {
        if (filled == bytes->size()) bytes->resize(filled + (filled < 65536 ? 65536 : filled / 2));
        std::size_t got = 0;
        if (!file.Read(reinterpret_cast<char*>(bytes->data()) + filled, bytes->size() - filled, &got, why)) {
            bytes->clear();
            return false;
        }
        if (got == 0) break;
        filled += got;
    }
    bytes->resize(filled);
    return true;
}

template bool ReadWholeFile(const std::filesystem::path&, std::string*, FileError*, FileKinds);
template bool ReadWholeFile(const std::filesystem::path&, std::vector<char>*, FileError*, FileKinds);
template bool ReadWholeFile(const std::filesystem::path&, std::vector<uint8_t>*, FileError*, FileKinds);

}  // namespace qvdict::base
