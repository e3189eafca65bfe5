#include "translation_lookup.h"

#include <cstring>


int32_t BuildLineKey(char key[kKeyBufferBytes], const char* text, int32_t textLen,
                     const uint8_t signedBytes[kSignedBytes]) {
    if (text != key) std::memcpy(key, text, std::size_t(textLen));
    return textLen + FormatContextSignature(signedBytes, key + textLen);
}

int32_t LookupInOrder(ISecDic* textDic, ISecDic* imageDic, char key[kKeyBufferBytes], int32_t plainLen,
                      LookupStep* answered, bool signedSteps) {
    // The signed source, then the plain one.
    const int32_t lengths[] = {plainLen + kContextSignatureLength, plainLen};
    // Each source is hashed once, at its first lookup, and its keys serve both
    // dictionaries: hashing is most of a lookup's work.
    SecSourceKeys keys[2];
    bool derived[2] = {false, false};
    return AskInOrder(
        [&](LookupStep step) -> int32_t {
            const bool text = step == LookupStep::kTextSigned || step == LookupStep::kTextPlain;
            const int k = step == LookupStep::kTextSigned || step == LookupStep::kImageSigned ? 0 : 1;
            ISecDic* const dic = text ? textDic : imageDic;
            if (dic == nullptr || lengths[k] < 0) return kSecNotFound;  // no source has a negative length
            if (!derived[k]) DeriveSecSourceKeys(key, lengths[k], &keys[k]);
            derived[k] = true;
            // A failed lookup writes nothing, so the key stays for the next one.
            return dic->LookupKeys(keys[k], key, kKeyBufferBytes);
        },
        answered, signedSteps);
}
