#include "translation_lookup.h"

#include <initializer_list>

int32_t LookupInOrder(ISecDic* textDic, ISecDic* imageDic, char key[kKeyBufferBytes], int32_t plainLen) {
    const int32_t signedLen = plainLen + kContextSignatureLength;
    // Both TextDic lookups come first: a translator's plain entry beats a
    // signed entry of a shipped image.
    ISecDic* const order[] = {textDic, imageDic};
    for (ISecDic* dic : order) {
        if (dic == nullptr) continue;
        for (int32_t len : {signedLen, plainLen}) {
            // A failed lookup writes nothing, so the key stays for the next one.
            int32_t found = dic->Lookup(key, len, key, kKeyBufferBytes);
            if (found >= 0) return found;
        }
    }
    return kSecNotFound;
}
