/*
 * Streams through the image record by record, looking at headers alone and stepping over each
 * payload, so one fixed block serves an image of any accepted size. The counters in the result
 * grow along the way, and taken advances only past accepted records, so it ends where the walk
 * stopped.
 */
#include "folder/image_walk.h"

#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "byte_order.h"
#include "dictionary_files.h"
#include "line_limits.h"
#include "sec_record.h"

namespace qvdict::folder {

namespace fs = std::filesystem;

namespace {

// Read in blocks of this size; a record's header is never split.
constexpr std::size_t kReadBlockBytes = std::size_t{1} << 20;

}  // namespace

ImageWalk WalkImage(const fs::path& path, const ImageRecordVisitor& visit) {
    ImageWalk walk;
    std::error_code error;
    walk.size = fs::file_size(path, error);
    std::ifstream in(path, std::ios::binary);
    if (error || !in) return walk;
    walk.readable = true;
    // A file of exactly the limit is still walked; a larger one stays readable but visits nothing.
    if (walk.size > uint64_t(kImageFileMaxBytes)) {
        walk.tooLarge = true;
        return walk;
    }
    std::vector<uint8_t> block(kReadBlockBytes);
    std::size_t at = 0, have = 0;  // the unread bytes of block
    uint32_t previous[kSecRecordKeyWords] = {};
    while (walk.size - walk.taken >= uint64_t(kSecRecordHeaderBytes)) {
        // The unread tail moves to the front so that the next header lies in one piece. With at
        // 1048570 and have 1048576, 6 bytes move and up to 1048570 are read behind them.
        if (have - at < std::size_t(kSecRecordHeaderBytes)) {
            std::memmove(block.data(), block.data() + at, have - at);
            have -= at;
            at = 0;
            in.read(reinterpret_cast<char*>(block.data() + have), std::streamsize(block.size() - have));
            have += std::size_t(in.gcount());
            // The size promised at least one more header, so a shortfall means the read failed or
            // the file shrank.
            if (have < std::size_t(kSecRecordHeaderBytes)) {
                walk.readable = false;
                break;
            }
        }
        const uint8_t* header = block.data() + at;
        const int64_t bytes = SecImageRecordBytes(header, walk.size - walk.taken);
        if (bytes == 0) break;
        uint32_t key[kSecRecordKeyWords];
        for (int i = 0; i < kSecRecordKeyWords; ++i) key[i] = LoadLe32(header + kSecRecordKeyOffset + 4 * i);
        ++walk.entries;
        // The first entry has no predecessor, as previous starts zeroed; equal keys count as in
        // order.
        if (walk.entries > 1 && walk.outOfOrder == 0 && CompareSecKeys(previous, key) > 0) walk.outOfOrder = walk.entries;
        std::memcpy(previous, key, sizeof key);
        const int64_t payload = bytes - kSecRecordHeaderBytes;
        if (visit) visit(key, int32_t(LoadLe32(header + kSecRecordLengthOffset)));
        // The counter is raised only when the payload test holds, and its old value 0 marks the
        // first such entry.
        if (payload == 0 && walk.empty++ == 0) walk.firstEmpty = walk.entries;
        if (payload > kKeyBufferBytes && walk.tooLong++ == 0) walk.firstTooLong = walk.entries;
        walk.taken += uint64_t(bytes);
        if (uint64_t(bytes) <= have - at) {
            at += std::size_t(bytes);
        } else {
            // The stream already stands behind the block's unread bytes, so only the rest is
            // skipped: a 3000-byte record with 1000 bytes unread seeks 2000 ahead.
            in.seekg(std::streamoff(uint64_t(bytes) - (have - at)), std::ios::cur);
            at = have = 0;
        }
    }
    return walk;
}

}  // namespace qvdict::folder
