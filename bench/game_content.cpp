#include "game_content.h"

#include <cstdio>
#include <iterator>
#include <memory>

#include "comparison_text.h"
#include "dictionary_files.h"
#include "secdic.h"

namespace {

// A line is built from one phrase of each table, with its Chinese rendering
// beside it: 「who、where、what END」 or the same without the corner brackets.
// No phrase holds "、" or a corner bracket, no "what" ends in punctuation and
// only one "where" is empty, so every combination gives a different line.
struct Phrase {
    const char* ja;
    const char* zh;
};

const Phrase kWho[] = {
    {"今日は", "今天"}, {"昨日の夜", "昨天晚上"}, {"明日こそ", "明天一定"}, {"あの時", "那时候"},
    {"放課後", "放学后"}, {"朝から", "从早上开始"}, {"先輩は", "学长"}, {"彼女は", "她"},
    {"僕たちは", "我们"}, {"兄さんは", "哥哥"}, {"先生も", "老师也"}, {"みんなで", "大家一起"},
    {"夏休みに", "暑假里"}, {"週末は", "周末"}, {"普段は", "平时"}, {"子供の頃", "小时候"},
    {"さっき", "刚才"}, {"今夜だけ", "只有今晚"}, {"姉さんは", "姐姐"}, {"君だけは", "只有你"},
    {"部長が", "部长"}, {"妹と", "和妹妹"}, {"雨の日は", "下雨天"}, {"春には", "春天的时候"},
    {"昼休みに", "午休时"}, {"真夜中に", "深夜里"}, {"親友が", "好朋友"}, {"転校生は", "转校生"},
    {"父さんも", "爸爸也"}, {"母さんが", "妈妈"}, {"一人で", "一个人"}, {"二人で", "两个人"},
};

// The empty phrase makes the short lines: "who、what END".
const Phrase kWhere[] = {
    {"", ""},
    {"駅の前で", "在车站前"}, {"帰り道で", "在回家路上"}, {"少しだけ", "稍微"}, {"雨の中", "在雨中"},
    {"海を見に", "去看海"}, {"部屋の隅で", "在房间角落"}, {"屋上で", "在天台上"}, {"図書室で", "在图书室"},
    {"公園で", "在公园"}, {"夕焼けの下", "在夕阳下"}, {"電車の中で", "在电车里"}, {"窓辺で", "在窗边"},
    {"神社で", "在神社"}, {"教室で", "在教室里"}, {"商店街で", "在商店街"}, {"川沿いを", "沿着河边"},
    {"校門の前で", "在校门前"}, {"台所で", "在厨房"}, {"保健室で", "在保健室"}, {"体育館で", "在体育馆"},
    {"静かに", "静静地"}, {"急いで", "急忙"}, {"ゆっくり", "慢慢地"}, {"こっそり", "偷偷地"},
    {"笑いながら", "笑着"}, {"泣きながら", "哭着"}, {"黙って", "默默地"}, {"手を引いて", "拉着手"},
    {"星空の下で", "在星空下"}, {"坂の上で", "在坡上"}, {"港の近くで", "在港口附近"}, {"花火の夜に", "在烟火之夜"},
    {"廊下の端で", "在走廊尽头"}, {"喫茶店で", "在咖啡店"}, {"橋の上で", "在桥上"}, {"森の奥で", "在森林深处"},
    {"雪の中を", "在雪中"}, {"夢の中で", "在梦里"}, {"約束どおり", "按照约定"}, {"思い切って", "鼓起勇气"},
};

const Phrase kWhat[] = {
    {"待っていた", "一直在等"}, {"話をしよう", "聊聊吧"}, {"会いたい", "想见你"}, {"寄り道した", "绕了远路"},
    {"忘れないで", "别忘了"}, {"嬉しかった", "很开心"}, {"約束したよ", "约好了哦"}, {"黙り込んだ", "沉默了"},
    {"泣いていた", "在哭"}, {"笑っていた", "在笑"}, {"見つけた", "找到了"}, {"歌っていた", "在唱歌"},
    {"手紙を書く", "写信"}, {"走り出した", "跑了起来"}, {"空を見た", "看了天空"}, {"迷子になる", "迷路了"},
    {"名前を呼ぶ", "叫了名字"}, {"振り返った", "回过头"}, {"待ち合わせ", "碰面"}, {"昼食をとる", "吃午饭"},
    {"本を読んだ", "读了书"}, {"眠っていた", "睡着了"}, {"考えていた", "在想事情"}, {"決めたんだ", "决定了"},
    {"謝りたい", "想道歉"}, {"頑張ろう", "加油吧"}, {"信じている", "相信着"}, {"覚えている", "还记得"},
    {"帰ろうか", "回去吧"}, {"行こうよ", "走吧"}, {"大丈夫だよ", "没事的"}, {"ありがとう", "谢谢"},
    {"ごめんね", "对不起"}, {"好きだった", "曾经喜欢"}, {"秘密だよ", "是秘密哦"}, {"知らない", "不知道"},
    {"遅刻した", "迟到了"}, {"写真を撮る", "拍照"}, {"花を買った", "买了花"}, {"猫を拾った", "捡了猫"},
    {"雨が止んだ", "雨停了"}, {"鐘が鳴った", "钟响了"}, {"夢を見た", "做了梦"}, {"告白した", "告白了"},
    {"逃げ出した", "逃走了"}, {"立ち止まる", "停下脚步"}, {"空が青い", "天空很蓝"}, {"風が強い", "风很大"},
};

const Phrase kEnd[] = {{"。", "。"}, {"！", "！"}, {"？", "？"}, {"……", "……"}};

constexpr int kQuoteForms = 2;
constexpr uint32_t kLineForms =
    kQuoteForms * std::size(kEnd) * std::size(kWho) * std::size(kWhere) * std::size(kWhat);
constexpr int kTranslatedLines = kComparisonPairs + kImageRecords;
static_assert(kLineForms >= uint32_t(kTranslatedLines + kSampleLines), "every line differs");

// Consecutive lines take forms far apart, each its own: the stride is prime to kLineForms.
constexpr uint64_t kFormStride = 7919;
constexpr uint64_t kFormOffset = 12345;
// Samples are spread the same way over the translated lines: prime to kTranslatedLines.
constexpr uint64_t kSampleStride = 104729;
constexpr int kOverrideEvery = kComparisonPairs / kOverridePairs;
constexpr int kSignedEvery = 3;
constexpr int kPairsPerScript = 40;   // pairs under one script-name comment
constexpr int kRecordNumbers = 10000;  // the journal's four digits

// Deterministic on every platform, unlike the standard library's distributions.
uint64_t SplitMix64(uint64_t* state) {
    uint64_t z = (*state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

struct Line {
    ScriptLineSample sample;
    bool isSigned;
    std::string replacement;  // the override's translation; empty when none
};

std::string Render(uint32_t form, bool japanese, uint32_t whatShift) {
    auto pick = [&form](const auto& table) -> const Phrase& {
        const Phrase& phrase = table[form % std::size(table)];
        form /= uint32_t(std::size(table));
        return phrase;
    };
    const bool quoted = form % kQuoteForms != 0;
    form /= kQuoteForms;
    const Phrase& end = pick(kEnd);
    const Phrase& who = pick(kWho);
    const Phrase& where = pick(kWhere);
    const Phrase& what = kWhat[(form + whatShift) % std::size(kWhat)];
    auto text = [japanese](const Phrase& p) { return std::string(japanese ? p.ja : p.zh); };
    const std::string comma = japanese ? "、" : "，";
    std::string line = text(who) + comma;
    if (*where.ja != '\0') line += text(where) + comma;
    line += text(what) + text(end);
    return quoted ? "「" + line + "」" : line;
}

// Line number n of the whole content: the ordinary files' pairs, the image's
// records, then the lines without translation.
Line LineAt(int n) {
    Line line;
    const uint32_t form = uint32_t((uint64_t(n) * kFormStride + kFormOffset) % kLineForms);
    line.sample.text = Render(form, true, 0);
    uint64_t state = uint64_t(n);
    line.sample.signedBytes[0] = 0;
    for (int i = 1; i < kSignedBytes; ++i) line.sample.signedBytes[std::size_t(i)] = uint8_t(SplitMix64(&state));
    line.isSigned = SplitMix64(&state) % kSignedEvery == 0;
    if (n < kTranslatedLines) line.sample.translation = Render(form, false, 0);
    // The translators reworded every kOverrideEvery-th pair of the ordinary files.
    if (n < kComparisonPairs && n % kOverrideEvery == 0) line.replacement = Render(form, false, 1);
    return line;
}

// The text and its signature, as the journal writes every line.
std::string SignedSource(const Line& line) {
    char signature[kContextSignatureLength + 1];
    FormatContextSignature(line.sample.signedBytes.data(), signature);
    return line.sample.text + signature;
}

// The source as a file holds it: the text, and its signature when it is tied to its place.
std::string Source(const Line& line) { return line.isSigned ? SignedSource(line) : line.sample.text; }

// Laid out as the journal writes pairs, the way translators receive them.
class ComparisonFile {
public:
    ComparisonFile() : bytes_(std::string(kByteOrderMark) + "\r\n; ■2024-05-01 21:07:33■\r\n\r\n") {}
    void Script(int number) {
        char name[32];
        std::snprintf(name, sizeof name, "; s%06d\r\n\r\n", number);
        bytes_ += name;
    }
    void Pair(int number, const std::string& source, const std::string& translation) {
        char record[8];
        std::snprintf(record, sizeof record, "%04d", number % kRecordNumbers);
        bytes_ += kSourceMark + std::string(record) + kSourceMark + source + "\r\n";
        bytes_ += kTranslationMark + std::string(record) + kTranslationMark + translation + "\r\n\r\n";
    }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

}  // namespace

GameContent WriteGameContent(const ContentWriter& write) {
    GameContent content;
    content.comparisonBytes = 0;
    auto writeComparison = [&](const std::string& relative, const ComparisonFile& file) {
        write(relative, file.Bytes());
        content.comparisonBytes += file.Bytes().size();
    };

    ComparisonFile overrides;
    const int perFile = kComparisonPairs / kComparisonFiles;
    for (int f = 0; f < kComparisonFiles; ++f) {
        ComparisonFile file;
        for (int n = f * perFile; n < (f + 1) * perFile; ++n) {
            if (n % kPairsPerScript == 0) file.Script(n / kPairsPerScript);
            const Line line = LineAt(n);
            file.Pair(n, Source(line), line.sample.translation);
            if (!line.replacement.empty()) overrides.Pair(n, Source(line), line.replacement);
        }
        char name[32];
        std::snprintf(name, sizeof name, "%s/scene%02d.txt", kComparisonFolder, f + 1);
        writeComparison(name, file);
    }
    writeComparison(std::string(kComparisonFolder) + "/" + kOverridePrefix + "fixes.txt", overrides);

    std::unique_ptr<ISecDic> image(CreateSecDic());
    for (int n = kComparisonPairs; n < kTranslatedLines; ++n) {
        const Line line = LineAt(n);
        const std::string source = Source(line);
        image->Add(source.data(), int32_t(source.size()), line.sample.translation.data(),
                   int32_t(line.sample.translation.size()));
    }
    std::string bytes(std::size_t(image->SaveImage(nullptr, 0)), '\0');
    image->SaveImage(&bytes[0], int32_t(bytes.size()));
    write(kImageFileName, bytes);

    for (int k = 0; k < kSampleLines; ++k) {
        Line line = LineAt(int(uint64_t(k) * kSampleStride % kTranslatedLines));
        if (!line.replacement.empty()) line.sample.translation = line.replacement;
        content.translated.push_back(line.sample);
        content.untranslated.push_back(LineAt(kTranslatedLines + k).sample);
    }
    return content;
}

std::string JournalContent(int records) {
    ComparisonFile journal;
    // Past the lines of WriteGameContent's samples. Texts repeat after
    // kLineForms lines, but signatures differ line by line, and so do keys.
    const int first = kTranslatedLines + kSampleLines;
    for (int r = 0; r < records; ++r) {
        if (r % kPairsPerScript == 0) journal.Script(r / kPairsPerScript);
        journal.Pair(r, SignedSource(LineAt(first + r)), "");
    }
    return journal.Bytes();
}
