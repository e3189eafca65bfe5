// Comparison text and dictionary images as the tests write them: marked
// lines, pairs, and the image a set of pairs saves as.
#ifndef QORVAN_TESTSUPPORT_COMPARISON_PAIRS_H
#define QORVAN_TESTSUPPORT_COMPARISON_PAIRS_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "comparison_text.h"
#include "secdic.h"

// "○0000○text" and "●0000●text", each with its CR LF.
inline std::string Source(const std::string& text) {
    return std::string(kSourceMark) + "0000" + kSourceMark + text + "\r\n";
}
inline std::string Translation(const std::string& text) {
    return std::string(kTranslationMark) + "0000" + kTranslationMark + text + "\r\n";
}
inline std::string Pair(const std::string& source, const std::string& translation) {
    return Source(source) + Translation(translation);
}

// A dictionary's image as SaveImage writes it; empty when it writes none.
inline std::string SavedImage(ISecDic* dic) {
    std::string image(std::size_t(dic->SaveImage(nullptr, 0)), '\0');
    const int32_t written = dic->SaveImage(&image[0], int32_t(image.size()));
    image.resize(written < 0 ? 0 : std::size_t(written));
    return image;
}

// The image of a dictionary holding these pairs.
inline std::string ImageOf(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::unique_ptr<ISecDic> dic(CreateSecDic());
    for (const auto& p : pairs) {
        dic->Add(p.first.data(), int32_t(p.first.size()), p.second.data(), int32_t(p.second.size()));
    }
    return SavedImage(dic.get());
}

#endif
