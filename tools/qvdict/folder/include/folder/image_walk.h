// mes_chs.bin walked as the game's reader walks it, read as a stream: memory
// stays the same whatever the image's size.
#ifndef QORVAN_TOOLS_QVDICT_IMAGE_WALK_H
#define QORVAN_TOOLS_QVDICT_IMAGE_WALK_H

#include <cstdint>
#include <filesystem>
#include <functional>

namespace qvdict::folder {

struct ImageWalk {
    bool readable = false;
    uint64_t size = 0;
    bool tooLarge = false;  // larger than the game reads: it goes without the image, nothing walked
    int entries = 0;        // the records the game keeps
    uint64_t taken = 0;     // their bytes; the game ignores the rest
    int empty = 0, firstEmpty = 0;      // entries with an empty translation, and the first (counted from 1)
    int tooLong = 0, firstTooLong = 0;  // entries longer than the game's lookup buffer
    int outOfOrder = 0;                 // the first entry out of key order, or 0
};

// Each record the game keeps, as the walk meets it: its key and its
// translation's length. A walk that ends unreadable has shown records the game
// would not keep, as it goes without an image it cannot read whole.
using ImageRecordVisitor = std::function<void(const uint32_t key[4], int32_t length)>;

ImageWalk WalkImage(const std::filesystem::path& path, const ImageRecordVisitor& visit = nullptr);

}  // namespace qvdict::folder

#endif
