#include "recent_lines.h"

#include <cstdlib>
#include <cstring>

RecentLineRing RecentLines = {};

bool CreateRecentLineSlots(RecentLineRing* ring) {
    if (ring->slots[0] != nullptr) return true;
    uint16_t* slots[kRecentLineSlots];
    for (int i = 0; i < kRecentLineSlots; ++i) {
        slots[i] = static_cast<uint16_t*>(std::calloc(kRecentLineUnits + 1, sizeof(uint16_t)));
        if (slots[i] == nullptr) {
            // All or none: readers rely on all twelve once the first exists.
            while (i-- > 0) std::free(slots[i]);
            return false;
        }
    }
    std::memcpy(ring->slots, slots, sizeof slots);
    return true;
}

void RecordRecentLine(RecentLineRing* ring, const uint16_t* units, int n) {
    if (ring->slots[0] == nullptr || n <= 0 || n > kRecentLineUnits) return;
    bool wide = false;
    // Unit 0 is never examined: a line whose only non-ASCII text is its first
    // character stays out of the ring.
    for (int i = 1; i < n && !wide; ++i) wide = units[i] >= 0x80;
    if (!wide) return;
    int next = ring->index + 1;
    if (next >= kRecentLineSlots) next = 0;
    std::memcpy(ring->slots[next], units, sizeof(uint16_t) * std::size_t(n));
    ring->slots[next][n] = 0;
    ring->index = next;
}

int RecentLineCut(const int (&lengths)[kRecentLineSlots], int budget) {
    for (int cut = kRecentLineUnits; cut > 0; --cut) {
        int total = 0;
        for (int length : lengths) total += length < cut ? length : cut;
        if (total <= budget) return cut;
    }
    return 0;
}
