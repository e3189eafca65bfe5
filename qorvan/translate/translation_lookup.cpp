#include "translation_lookup.h"

#include <cstring>


int32_t BuildLineKey(char key[kKeyBufferBytes], const char* text, int32_t textLen,
                     const uint8_t signedBytes[kSignedBytes]) {
    if (text != key) std::memcpy(key, text, std::size_t(textLen));
    return textLen + FormatContextSignature(signedBytes, key + textLen);
}

int32_t LookupInOrder(ISecDic* textDic, ISecDic* imageDic, char key[kKeyBufferBytes], int32_t plainLen,
                      LookupStep* answered, bool signedSteps) {
    if (answered != nullptr) *answered = LookupStep::kNone;
    // The signed source, then the plain one.
    const int32_t lengths[] = {plainLen + kContextSignatureLength, plainLen};
    // Each source is hashed once, at its first lookup, and its keys serve both
    // dictionaries: hashing is most of a lookup's work.
    SecSourceKeys keys[2];
    bool derived[2] = {false, false};
    // Both TextDic lookups come first: a translator's plain entry beats a
    // signed entry of a shipped image.
    ISecDic* const order[] = {textDic, imageDic};
    for (int d = 0; d < 2; ++d) {
        ISecDic* const dic = order[d];
        if (dic == nullptr) continue;
        for (int k = signedSteps ? 0 : 1; k < 2; ++k) {
            if (lengths[k] < 0) continue;  // no source has a negative length
            if (!derived[k]) DeriveSecSourceKeys(key, lengths[k], &keys[k]);
            derived[k] = true;
            // A failed lookup writes nothing, so the key stays for the next one.
            const int32_t found = dic->LookupKeys(keys[k], key, kKeyBufferBytes);
            if (found >= 0) {
                if (answered != nullptr) *answered = LookupStep(2 * d + k);
                return found;
            }
        }
    }
    return kSecNotFound;
}
