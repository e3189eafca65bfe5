// RecentLines: the last 12 lines with non-ASCII text, for the information box.
#ifndef QORVAN_TRANSLATE_RECENT_LINES_H
#define QORVAN_TRANSLATE_RECENT_LINES_H

#include <cstdint>

#include "line_limits.h"

constexpr int kRecentLineSlots = 12;
constexpr int kRecentLineUnits = kLineUnits;  // a slot holds one unit more, for the 0

struct RecentLineRing {
    // Null until the first dictionary load creates them; then never freed.
    uint16_t* slots[kRecentLineSlots];
    // The slot written last. Starts at 0, so the first line goes into slot 1.
    int32_t index;
};

extern RecentLineRing RecentLines;

// Creates the twelve empty slots once; false if they could not be allocated.
bool CreateRecentLineSlots(RecentLineRing* ring);

// Records a line of n units (n <= kRecentLineUnits) when any unit after the
// first is 0x80 or above; other lines leave the ring as it was.
void RecordRecentLine(RecentLineRing* ring, const uint16_t* units, int n);

// How many units of each line to show when the twelve lines, of the given
// lengths, may take `budget` units together: the longest cut that fits, lines
// no longer than it shown whole; 0 when not even that fits.
int RecentLineCut(const int (&lengths)[kRecentLineSlots], int budget);

// Slot number of the k-th oldest line (k = 0 .. 11).
inline int RecentLineSlot(const RecentLineRing& ring, int k) {
    return (ring.index + 1 + k) % kRecentLineSlots;
}

#endif
