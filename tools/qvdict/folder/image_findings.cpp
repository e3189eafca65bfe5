/*
 * Turns one walk over the shipped image into findings and the entry count check reports. States in
 * which no entry counts (too large, unreadable, empty) end the check at once with a single finding
 * and 0. Past them the findings add up: one image can be damaged, out of order and hold bad
 * entries together, and its entries are still returned.
 */
#include "image_findings.h"

#include <string>
#include <system_error>

#include "dictionary_files.h"
#include "folder/image_walk.h"
#include "line_limits.h"
#include "base/text_report.h"

namespace qvdict::folder {

namespace fs = std::filesystem;

int CheckImage(const fs::path& gameDir, int order, std::vector<rules::Finding>* findings) {
    const fs::path path = gameDir / kImageFileName;
    std::error_code error;
    // A failing existence test also yields false, so it gives -1 like a missing file, with no
    // finding.
    if (!fs::exists(path, error)) return -1;
    auto add = [&](rules::Rule rule, const std::string& message) {
        findings->push_back(MakeFinding(order, kImageFileName, 0, "", rule, message));
    };
    const ImageWalk walk = WalkImage(path);
    if (walk.tooLarge) {
        add(rules::Rule::kImageTooLarge,
            "the shipped image is " + base::Counted(static_cast<long long>(walk.size), "byte") + ", more than the " +
                std::to_string(kImageFileMaxBytes) + " the game reads; the game goes without it");
        return 0;
    }
    // Must come before size or the counters are used: when the size query failed, size holds its
    // error value, and a read that broke off midway leaves partial counts, dropped here by
    // returning 0.
    if (!walk.readable) {
        add(rules::Rule::kUnreadableFile, "cannot read the shipped image; the game goes without it");
        return 0;
    }
    if (walk.size == 0) {
        add(rules::Rule::kImageEmpty, "the shipped image holds no entries; the game goes without it");
        return 0;
    }
    // The walk stopped before the end of the file. With size 1000 and taken 940 the message names
    // byte 940 and the last 60 bytes as ignored.
    if (walk.taken < walk.size) {
        add(rules::Rule::kImageDamaged,
            "damaged at byte " + std::to_string(walk.taken) + ": the game keeps the " +
                base::Counted(walk.entries, "entry", "entries") + " before it and ignores the last " +
                base::Counted(static_cast<long long>(walk.size - walk.taken), "byte") + "; build the image again");
    }
    // Holds the number, from 1, of the first entry whose key is below its predecessor's; later
    // ones are not counted.
    if (walk.outOfOrder != 0) {
        add(rules::Rule::kImageOutOfOrder, "entry " + std::to_string(walk.outOfOrder) +
                                               " is out of key order: the game's search misses entries that are there; "
                                               "build the image again");
    }
    if (walk.empty != 0) {
        add(rules::Rule::kImageEmptyTranslation,
            base::Counted(walk.empty, "entry", "entries") + " with an empty translation (the first is entry " +
                std::to_string(walk.firstEmpty) + "): the game shows an empty line for its source");
    }
    if (walk.tooLong != 0) {
        add(rules::Rule::kImageEntryTooLong, base::Counted(walk.tooLong, "entry", "entries") +
                                                 " longer than the game's " + std::to_string(kKeyBufferBytes) +
                                                 "-byte lookup buffer (the first is entry " +
                                                 std::to_string(walk.firstTooLong) + "): the game never shows them");
    }
    return walk.entries;
}

}  // namespace qvdict::folder
