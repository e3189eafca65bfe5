/*
 * Walks the shipped image record by record and reports what the game would lose: an unreadable,
 * empty or damaged file, keys out of order, empty translations and entries too long for its
 * buffer. Problems of one kind are gathered into a single finding, with a count or the first
 * position, and added after the walk. The result is the number of whole records, or -1 when there
 * is no image.
 */
#include "image_findings.h"

#include <cstring>
#include <string>
#include <system_error>

#include "byte_order.h"
#include "comparison_replay.h"
#include "dictionary_files.h"
#include "line_limits.h"
#include "sec_record.h"
#include "text_report.h"

namespace fs = std::filesystem;

int CheckImage(const fs::path& gameDir, int order, std::vector<Finding>* findings) {
    const fs::path path = gameDir / kImageFileName;
    std::error_code error;
    if (!fs::exists(path, error)) return -1;
    auto add = [&](Rule rule, const std::string& message) {
        findings->push_back(MakeFinding(order, kImageFileName, 0, "", rule, message));
    };
    std::string bytes;
    if (!ReadWhole(path, &bytes)) {
        add(Rule::kUnreadableFile, "cannot read the shipped image; the game goes without it");
        return 0;
    }
    if (bytes.empty()) {
        add(Rule::kImageEmpty, "the shipped image holds no entries; the game goes without it");
        return 0;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    std::size_t offset = 0;
    int entries = 0, empty = 0, firstEmpty = 0, tooLong = 0, firstTooLong = 0, outOfOrder = 0;
    uint32_t previous[4] = {};
    // offset never passes the size, so the subtraction cannot wrap; a rest shorter than a header
    // ends the walk.
    while (bytes.size() - offset >= std::size_t(kSecRecordHeaderBytes)) {
        const auto length = int32_t(LoadLe32(data + offset + 16));
        const int32_t payload = SecPayloadBytes(length);
        // A negative size or a payload reaching past the end stops the walk before offset moves,
        // so the damage message names the start of this record.
        if (length < 0 || payload < 0 || std::size_t(payload) > bytes.size() - offset - kSecRecordHeaderBytes) break;
        uint32_t key[4];
        for (int i = 0; i < 4; ++i) key[i] = LoadLe32(data + offset + 4 * std::size_t(i));
        ++entries;
        // Only the first descent is recorded, and equal keys pass. For keys ranking 5, 9, 7, 8 the
        // value becomes 3 and stays. The first entry has no predecessor, hence the test on
        // entries.
        if (entries > 1 && outOfOrder == 0 && CompareSecKeys(previous, key) > 0) outOfOrder = entries;
        std::memcpy(previous, key, sizeof key);
        // The position is taken only while the count is still 0: empty entries at 4 and 7 give a
        // count of 2 and a first of 4.
        if (length == 0 && empty++ == 0) firstEmpty = entries;
        if (payload > kKeyBufferBytes && tooLong++ == 0) firstTooLong = entries;
        offset += std::size_t(kSecRecordHeaderBytes + payload);
    }
    // Bytes remain after a record that stopped the walk or when the tail is too short for a
    // header. The findings below still cover the entries before it.
    if (offset < bytes.size()) {
        add(Rule::kImageDamaged, "damaged at byte " + std::to_string(offset) + ": the game keeps the " +
                               Counted(entries, "entry", "entries") + " before it and ignores the last " +
                               Counted(static_cast<long long>(bytes.size() - offset), "byte") + "; build the image again");
    }
    if (outOfOrder != 0) {
        add(Rule::kImageOutOfOrder, "entry " + std::to_string(outOfOrder) +
                               " is out of key order: the game's search misses entries that are there; build the "
                               "image again");
    }
    if (empty != 0) {
        add(Rule::kImageEmptyTranslation, Counted(empty, "entry", "entries") + " with an empty translation (the first is entry " +
                               std::to_string(firstEmpty) + "): the game shows an empty line for its source");
    }
    if (tooLong != 0) {
        add(Rule::kImageEntryTooLong, Counted(tooLong, "entry", "entries") + " longer than the game's " +
                               std::to_string(kKeyBufferBytes) + "-byte lookup buffer (the first is entry " +
                               std::to_string(firstTooLong) + "): the game never shows them");
    }
    return entries;
}
