// The system's edge of ReadWholeFile: a file opened for reading, as the kinds allow.
#ifndef QORVAN_TOOLS_QVDICT_FILE_READING_EDGE_H
#define QORVAN_TOOLS_QVDICT_FILE_READING_EDGE_H

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "base/file_content.h"

namespace qvdict::base {

class OpenFile {
public:
    OpenFile() = default;
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    bool Open(const std::filesystem::path& path, FileKinds kinds, FileError* error);
    // The size of a plain file; 0 for what has none.
    std::size_t SizeHint() const { return size_; }
    // Up to room bytes into at; *got 0 at the end.
    bool Read(char* at, std::size_t room, std::size_t* got, FileError* error);

private:
    intptr_t handle_ = -1;
    std::size_t size_ = 0;
};

}  // namespace qvdict::base

#endif
