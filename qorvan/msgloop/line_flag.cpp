/*
 * Appends the line last shown to the flag file, with place and time as its comment. The file is
 * opened and closed again for each flag, while the caller's series carries what must last between
 * flags.
 */
#include "line_flag.h"

#include <cstdio>
#include <cstring>

namespace {

bool EmptyOrMissing(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return true;
    // The end position is the size. When it cannot be read the file counts as filled, so no mark
    // lands in its middle.
    const bool empty = std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) == 0;
    std::fclose(file);
    return empty;
}

}  // namespace

bool FlagShownLine(const char* path, RecordSeries* series, const ShownLine& line, const char* scriptName,
                   const char* place, const JournalTime& now) {
    if (line.keyLen == 0) return false;
    const bool byteOrderMark = EmptyOrMissing(path);
    JournalFile* file = OpenJournalFile(path);
    if (file == nullptr) return false;
    char time[kJournalTimeBytes];
    FormatJournalTime(now, time);
    char comment[256];
    std::snprintf(comment, sizeof comment, "%s, %s", place, time);
    const RecordText text = {line.key, std::size_t(line.keyLen), line.translation, std::size_t(line.translationLen),
                             comment};
    const bool written = AppendRecord(file, series, scriptName, text, byteOrderMark);
    CloseJournalFile(file);
    return written;
}
