/*
 * Fills dictionaries from a game folder and looks texts up in them. AskTheGame builds a line key
 * in a fixed buffer and runs the ordered lookup on it, while TranslatedNow first splits a stored
 * key into text and signature and then asks the same way.
 */
#include "game_lookup.h"

#include <cstring>

#include "comparison_text.h"
#include "dictionary_files.h"
#include "utf8_path.h"

namespace fs = std::filesystem;

DicPtr LoadComparisonFiles(const fs::path& gameDir) {
    DicPtr dic(CreateSecDic());
    FillDictionaries(dic.get(), nullptr, Utf8Of(gameDir / ""), ReadFolderUtf8, OpenUtf8);
    return dic;
}

Dictionaries LoadDictionariesOf(const fs::path& gameDir) {
    Dictionaries dics{DicPtr(CreateSecDic()), DicPtr(CreateSecDic())};
    FillDictionaries(dics.text.get(), dics.image.get(), Utf8Of(gameDir / ""), ReadFolderUtf8, OpenUtf8);
    return dics;
}

Answer AskTheGame(const Dictionaries& dics, const std::string& text, const uint8_t* signedBytes) {
    Answer answer;
    char key[kKeyBufferBytes];
    // The key needs signature bytes even for an unsigned text, so zeros fill the place and the
    // lookup's last argument says there is no signature.
    const uint8_t none[kSignedBytes] = {};
    BuildLineKey(key, text.data(), int32_t(text.size()), signedBytes != nullptr ? signedBytes : none);
    answer.length = LookupInOrder(dics.text.get(), dics.image.get(), key, int32_t(text.size()), &answer.step,
                                  signedBytes != nullptr);
    // The lookup leaves the translation in the buffer that held the key. A negative length leaves
    // the answer's translation empty.
    if (answer.length >= 0) answer.translation.assign(key, std::size_t(answer.length));
    return answer;
}

bool TranslatedNow(const Dictionaries& dics, const std::string& key) {
    uint8_t signedBytes[kSignedBytes];
    // This wraps for a key shorter than a signature, so it may be used only after
    // HasContextSignature has accepted the key.
    const std::size_t textLen = key.size() - kContextSignatureLength;
    // A key without a signature the game writes is asked as a plain text.
    const bool isSigned = HasContextSignature(key.data(), int32_t(key.size())) &&
                          ParseContextSignature(key.data() + textLen, signedBytes);
    if (!isSigned && key.size() > std::size_t(kKeyTextBytes)) return false;
    // An empty translation has length 0 and so counts as untranslated.
    return AskTheGame(dics, isSigned ? key.substr(0, textLen) : key, isSigned ? signedBytes : nullptr).length > 0;
}
