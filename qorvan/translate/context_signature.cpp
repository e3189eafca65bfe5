/*
 * Writes the signature text as two slashes, two hex digits per byte and a NUL.
 */
#include "context_signature.h"

int FormatContextSignature(const uint8_t bytes[kSignedBytes], char out[kContextSignatureLength + 1]) {
    static const char kHexDigits[] = "0123456789ABCDEF";
    out[0] = '/';
    out[1] = '/';
    for (int i = 0; i < kSignedBytes; ++i) {
        // High nibble first: 0xAB gives 'A', then 'B'.
        out[2 + 2 * i] = kHexDigits[bytes[i] >> 4];
        out[3 + 2 * i] = kHexDigits[bytes[i] & 15];
    }
    out[kContextSignatureLength] = '\0';
    return kContextSignatureLength;
}
