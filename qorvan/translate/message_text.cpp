/*
 * Decides the code page in one forward walk.
 */
#include "message_text.h"

#include <cstdint>

bool IsShiftJisText(const char* text) {
    for (const auto* at = reinterpret_cast<const uint8_t*>(text); *at != 0; ++at) {
        if (*at < 0x80) continue;
        if (*at < 0xA0) return true;
        // Stepping over a missing trail byte would skip the terminator.
        if (at[1] == 0) break;
        ++at;
    }
    return false;
}
