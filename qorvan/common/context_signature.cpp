#include "context_signature.h"

namespace {
const char kHexDigits[] = "0123456789ABCDEF";

// Upper case only, as FormatContextSignature writes them.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

int FormatContextSignature(const uint8_t bytes[kSignedBytes], char out[kContextSignatureLength + 1]) {
    out[0] = '/';
    out[1] = '/';
    for (int i = 0; i < kSignedBytes; ++i) {
        out[2 + 2 * i] = kHexDigits[bytes[i] >> 4];
        out[3 + 2 * i] = kHexDigits[bytes[i] & 15];
    }
    out[kContextSignatureLength] = '\0';
    return kContextSignatureLength;
}

bool ParseContextSignature(const char* text, uint8_t bytes[kSignedBytes]) {
    if (text[0] != '/' || text[1] != '/') return false;
    for (int i = 0; i < kSignedBytes; ++i) {
        const int high = DigitValue(text[2 + 2 * i]), low = DigitValue(text[3 + 2 * i]);
        if (high < 0 || low < 0) return false;
        bytes[i] = uint8_t(high << 4 | low);
    }
    return true;
}
