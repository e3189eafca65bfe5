/*
 * Keeps the key and translation of the line on screen, a new key first clearing the old
 * translation's length.
 */
#include "shown_line.h"

#include <cstring>

#include "context_signature.h"

ShownLine LastShownLine = {};

bool RecordShownLine(ShownLine* shown, const char* key, int32_t keyLen) {
    // A key no longer than its signature has no text; the upper bound protects the buffer.
    if (keyLen <= kContextSignatureLength || keyLen > kKeyBufferBytes) return false;
    std::memcpy(shown->key, key, std::size_t(keyLen));
    shown->keyLen = keyLen;
    shown->translationLen = 0;
    return true;
}

void RecordShownTranslation(ShownLine* shown, const char* translation, int32_t len) {
    if (len < 0 || len > kKeyBufferBytes) len = 0;
    std::memcpy(shown->translation, translation, std::size_t(len));
    shown->translationLen = len;
}
