// ContextSignature: "//" and the 32 bytes that begin at a line's terminating
// NUL, as 64 upper-case hexadecimal digits. It ties a translation to one place
// in the script: the same line followed by other script bytes signs differently.
#ifndef QORVAN_COMMON_CONTEXT_SIGNATURE_H
#define QORVAN_COMMON_CONTEXT_SIGNATURE_H

#include <cstdint>

constexpr int kSignedBytes = 32;
constexpr int kContextSignatureLength = 2 + 2 * kSignedBytes;  // 66

// Writes the 66 characters and a NUL into out (67 bytes); returns 66.
int FormatContextSignature(const uint8_t bytes[kSignedBytes], char out[kContextSignatureLength + 1]);

// The 32 bytes the 66 characters at text stand for; false unless they are
// exactly what FormatContextSignature writes.
bool ParseContextSignature(const char* text, uint8_t bytes[kSignedBytes]);

#endif
