#include "context_signature.h"

namespace {
const char kHexDigits[] = "0123456789ABCDEF";

// Each byte's digit value, upper case only as FormatContextSignature writes
// them, -1 for any other: a table, as the digits of a signature come at random.
struct DigitValues {
    int8_t of[256];
};
constexpr DigitValues MakeDigitValues() {
    DigitValues values{};
    for (int c = 0; c < 256; ++c) {
        values.of[c] = int8_t(c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1);
    }
    return values;
}
constexpr DigitValues kDigitValues = MakeDigitValues();

int DigitValue(char c) { return kDigitValues.of[static_cast<unsigned char>(c)]; }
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
