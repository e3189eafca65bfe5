#include "rules/gbk.h"

#include <atomic>
#include <cstdint>

#include "gbk_conversion.h"

namespace qvdict::rules {

int GbkBytes(char32_t c) {
    if (c < 0x80) return 1;
    if (c > 0xFFFF) return 0;
    // A conversion call per character was a quarter of check's work; a text
    // holds a few thousand distinct characters, each asked once. Files are
    // judged on several threads: two asking at once both store the same answer.
    static std::atomic<int8_t> known[0x10000] = {};  // the answer + 1; 0: not asked yet
    std::atomic<int8_t>& slot = known[c];
    int8_t answer = slot.load(std::memory_order_relaxed);
    if (answer == 0) {
        answer = int8_t(ConvertedGbkBytes(c) + 1);
        slot.store(answer, std::memory_order_relaxed);
    }
    return answer - 1;
}

}  // namespace qvdict::rules
