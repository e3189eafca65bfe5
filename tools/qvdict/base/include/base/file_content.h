// A file's bytes read whole, for readers that only look at them: mapped
// read-only where the system maps it, which copies nothing, and read into
// memory where it does not (an empty file, a pipe, a mapping refused, and
// Windows, where a mapped file cannot be replaced).
#ifndef QORVAN_TOOLS_QVDICT_FILE_CONTENT_H
#define QORVAN_TOOLS_QVDICT_FILE_CONTENT_H

#include <cstddef>
#include <filesystem>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "base/prefault.h"

namespace qvdict::base {

enum class FileReading {
    kMappedWherePossible,
    // For a command that writes back what it read: a mapping shows what
    // another program writes into the file meanwhile, so edits planned on the
    // bytes could land in other text.
    kCopied,
};

class FileContent {
public:
    FileContent() = default;
    ~FileContent();
    FileContent(FileContent&& other) noexcept;
    FileContent& operator=(FileContent&& other) noexcept;
    FileContent(const FileContent&) = delete;
    FileContent& operator=(const FileContent&) = delete;

    // False when the file cannot be read (missing, no permission, a folder);
    // the bytes are then empty. A file cut short while mapped ends the
    // program with a message and the status of a command that cannot run,
    // never with a crash.
    bool Read(const std::filesystem::path& path, FileReading how = FileReading::kMappedWherePossible);

    // Valid until the next Read or the end of this object; moving it keeps them where they are.
    std::string_view bytes() const {
        return mapped_ != nullptr ? std::string_view(mapped_, size_) : std::string_view(read_.data(), read_.size());
    }

    // The bytes before offset will not be read again soon: where mapped,
    // their pages leave the process's memory, and come back from the file if
    // they are read after all.
    void LetGoBefore(std::size_t offset) const;

private:
    // Room that is read over at once: made without zeroing it first.
    template <class T>
    struct Unfilled : LargePageRoom<T> {
        template <class U>
        struct rebind {
            using other = Unfilled<U>;
        };
        Unfilled() = default;
        template <class U>
        Unfilled(const Unfilled<U>&) noexcept {}
        template <class U>
        void construct(U* at) noexcept {
            ::new (static_cast<void*>(at)) U;
        }
        template <class U, class... Args>
        void construct(U* at, Args&&... args) {
            ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
        }
    };

    void Release();

    const char* mapped_ = nullptr;
    std::size_t size_ = 0;
    std::vector<char, Unfilled<char>> read_;  // when not mapped
};

// The system's edge: the whole regular file at path mapped read-only, or
// false (and nothing mapped) when it is no regular file, is empty or cannot
// be mapped.
bool MapWholeFile(const std::filesystem::path& path, const char** bytes, std::size_t* size);
void UnmapWholeFile(const char* bytes, std::size_t size);
// The whole pages of [bytes, bytes + size), in a mapping MapWholeFile made, out of memory.
void ForgetMappedPages(const char* bytes, std::size_t size);

// A file's bytes copied whole into *bytes, for who changes them; false when it cannot be read.
bool ReadWhole(const std::filesystem::path& path, std::string* bytes);

}  // namespace qvdict::base

#endif
