#include "gbk_conversion.h"

#include <windows.h>

#include "line_limits.h"

namespace qvdict::rules {

int ConvertedGbkBytes(char32_t c) {
    if (c < 0x80) return 1;
    if (c > 0xFFFF) return 0;
    // Flags 0, as the game converts: what this reports is what the game shows.
    const wchar_t unit = wchar_t(c);
    char out[8];
    BOOL usedDefault = FALSE;
    int n = WideCharToMultiByte(kChineseCodePage, 0, &unit, 1, out, sizeof out, nullptr, &usedDefault);
    return n <= 0 || usedDefault ? 0 : n;
}

}  // namespace qvdict::rules
