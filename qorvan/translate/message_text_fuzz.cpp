// Arbitrary bytes as a message box string. The input is copied into a buffer
// that ends exactly at its terminator, so ASan catches any read past it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "message_text.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// The rule said differently: pair up the high bytes from the start; the text is
// Shift-JIS when a 0x80-0x9F byte stands where a character begins.
bool ShiftJisByPairs(const std::vector<uint8_t>& text) {
    std::size_t length = std::strlen(reinterpret_cast<const char*>(text.data()));
    std::size_t i = 0;
    while (i < length) {
        const uint8_t byte = text[i];
        if (byte >= 0x80 && byte <= 0x9F) return true;
        i += byte >= 0xA0 ? 2 : 1;
    }
    return false;
}

bool Classify(const std::vector<uint8_t>& text) {
    return IsShiftJisText(reinterpret_cast<const char*>(text.data()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> text(data, data + size);
    text.push_back(0);
    const bool verdict = Classify(text);
    Check(verdict == ShiftJisByPairs(text));

    // The decision is made where the deciding byte stands: whatever follows the
    // first terminator, or is appended after the string, cannot change it.
    const std::size_t length = std::strlen(reinterpret_cast<const char*>(text.data()));
    std::vector<uint8_t> cut(text.begin(), text.begin() + length);
    cut.push_back(0);
    Check(Classify(cut) == verdict);
    if (verdict) {
        cut.back() = 0x41;
        cut.push_back(0);
        Check(Classify(cut) == true);
    }
    return 0;
}
