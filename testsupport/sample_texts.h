// Texts the Windows tests share, in each encoding the system meets: Shift-JIS
// from the game, UTF-8 in the dictionaries and files, GBK back to the game.
#ifndef QORVAN_TESTSUPPORT_SAMPLE_TEXTS_H
#define QORVAN_TESTSUPPORT_SAMPLE_TEXTS_H

#include <string>

#include "comparison_pairs.h"

const std::string kAiuSjis = "\x82\xa0\x82\xa2\x82\xa4";  // あいう
const std::string kAiuUtf8 = "\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86";
const std::string kAiuGbk = "\xa4\xa2\xa4\xa4\xa4\xa6";
const std::string kKakiSjis = "\x82\xa9\x82\xab\x82\xad";  // かきく
const std::string kKakiUtf8 = "\xe3\x81\x8b\xe3\x81\x8d\xe3\x81\x8f";
const std::string kKakiGbk = "\xa4\xab\xa4\xad\xa4\xaf";
const std::string kDotSjis = "\x82\xa0\x81\x45\x82\xa2";  // あ・い
const std::string kDotUtf8 = "\xe3\x81\x82\xe3\x83\xbb\xe3\x81\x84";
const std::string kNihaoUtf8 = "\xe4\xbd\xa0\xe5\xa5\xbd";  // 你好
const std::string kNihaoGbk = "\xc4\xe3\xba\xc3";
const std::string kShijieUtf8 = "\xe4\xb8\x96\xe7\x95\x8c";  // 世界
const std::string kShijieGbk = "\xca\xc0\xbd\xe7";
const std::string kMiddleDotGbk = "\xa1\xa4";

inline std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

#endif
