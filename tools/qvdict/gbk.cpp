#include "gbk.h"

#include <cstdint>

#include "gbk_conversion.h"

int GbkBytes(char32_t c) {
    if (c < 0x80) return 1;
    if (c > 0xFFFF) return 0;
    // A conversion call per character was a quarter of check's work; a text
    // holds a few thousand distinct characters, each asked once.
    static int8_t known[0x10000] = {};  // the answer + 1; 0: not asked yet
    int8_t& answer = known[c];
    if (answer == 0) answer = int8_t(ConvertedGbkBytes(c) + 1);
    return answer - 1;
}
