#include "game_lookup.h"

#include <cstring>

#include "comparison_text.h"
#include "dictionary_files.h"
#include "folder_scan.h"

namespace {

namespace fs = std::filesystem;

// FillDictionaries takes a plain function; the folder it lists is set here first.
fs::path g_listedGameDir;

std::vector<std::string> ListForFill(bool overridesOnly) {
    std::vector<std::string> paths;
    for (const ComparisonFile& file : ListComparisonFiles(g_listedGameDir)) {
        if (!overridesOnly || file.isOverride) paths.push_back(file.path.string());
    }
    return paths;
}

}  // namespace

DicPtr LoadComparisonFiles(const fs::path& gameDir) {
    DicPtr dic(CreateSecDic());
    g_listedGameDir = gameDir;
    FillDictionaries(dic.get(), nullptr, ListForFill);
    return dic;
}

Dictionaries LoadDictionariesOf(const fs::path& gameDir) {
    Dictionaries dics{LoadComparisonFiles(gameDir), DicPtr(CreateSecDic())};
    LoadImageFile(dics.image.get(), (gameDir / kImageFileName).string().c_str());
    return dics;
}

Answer AskTheGame(const Dictionaries& dics, const std::string& text, const char* signature) {
    Answer answer;
    char key[kKeyBufferBytes];
    std::memcpy(key, text.data(), text.size());
    if (signature != nullptr) std::memcpy(key + text.size(), signature, kContextSignatureLength);
    answer.length = LookupInOrder(dics.text.get(), dics.image.get(), key, int32_t(text.size()), &answer.step,
                                  signature != nullptr);
    if (answer.length >= 0) answer.translation.assign(key, std::size_t(answer.length));
    return answer;
}

bool TranslatedNow(const Dictionaries& dics, const std::string& key) {
    const bool isSigned = HasContextSignature(key.data(), int32_t(key.size()));
    const std::string text = isSigned ? key.substr(0, key.size() - kContextSignatureLength) : key;
    return AskTheGame(dics, text, isSigned ? key.data() + text.size() : nullptr).length > 0;
}
