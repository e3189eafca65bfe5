// What the tool makes of the lines flagged in the game, the suggestions for
// untranslated lines, and the progress page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "comparison_pairs.h"
#include "context_signature.h"
#include "dictionary_files.h"
#include "journal_core.h"
#include "json_test_support.h"
#include "line_flag.h"
#include "base/command_status.h"
#include "cli/qvdict.h"
#include "suggest.h"
#include "scratch_path.h"

using namespace qvdict::base;
using namespace qvdict::translators;
using namespace qvdict::cli;

namespace {

namespace fs = std::filesystem;

// Builds a signature from bytes that are all zero except the second, so a test can give the same
// text different signatures. The extra char in out holds the terminating null that the conversion
// to std::string relies on.
std::string Signature(uint8_t afterNul) {
    uint8_t bytes[kSignedBytes] = {0, afterNul};
    char out[kContextSignatureLength + 1];
    FormatContextSignature(bytes, out);
    return out;
}

// What one run of the tool leaves behind: its exit code and the text of both streams.
struct Result {
    int code;
    std::string out, err;
};

// Gives each test a game folder of its own on disk and runs the tool's commands on it inside the
// test process. Tests write the input files first, then call Run and compare the captured output.
class ToolFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = ScratchPath("qvdict-flag-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted earlier run may have left, so that stale files cannot change
        // the counts.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / kComparisonFolder);
    }
    void TearDown() override { fs::remove_all(dir_); }
    void Write(const std::string& relative, const std::string& bytes) {
        // Binary mode keeps the \r\n in the tests as written on Windows too. The stream is a
        // temporary, closed at the end of the statement, so the tool can read the file straight
        // away.
        std::ofstream(dir_ / relative, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& relative) {
        std::ifstream in(dir_ / relative, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    Result Run(std::vector<std::string> args) {
        std::ostringstream out, err;
        const int code = RunQvdict(args, out, err);
        return {code, out.str(), err.str()};
    }
    // A flag as the game writes it, through the game's own writer.
    void Flag(const std::string& script, const std::string& key, const std::string& seen) {
        // The key is recorded before the translation, and both before the flag is written, since
        // FlagShownLine takes the finished ShownLine. A failed ASSERT_TRUE leaves only this
        // helper, and the test goes on.
        ShownLine shown = {};
        ASSERT_TRUE(RecordShownLine(&shown, key.data(), int32_t(key.size())));
        RecordShownTranslation(&shown, seen.data(), int32_t(seen.size()));
        // Pads the script name to 12 columns: "SCENE01" has 7 characters and gets 5 spaces. A name
        // longer than 12 would make the unsigned subtraction wrap, so test names stay within that.
        const std::string place = script + std::string(12 - script.size(), ' ') + ": 00040h";
        ASSERT_TRUE(FlagShownLine((dir_ / kFlagFileName).string().c_str(), &series_, shown, script.c_str(),
                                  place.c_str(), {2026, 3, 4, 5, 6, 7}));
    }
    std::string Dir() const { return dir_.string(); }

    fs::path dir_;
    RecordSeries series_ = {};
};

// Makes a journal with empty translations. A script comment is written only when the name differs
// from the one before, so neighbouring keys of one script have to be listed together to share it.
std::string JournalOf(const std::vector<std::pair<std::string, std::string>>& scriptKeys) {
    std::string text = std::string(kByteOrderMark) + "\r\n; \xe2\x96\xa0" "2026-01-01 00:00:00\xe2\x96\xa0\r\n\r\n";
    std::string script;
    for (const auto& [name, key] : scriptKeys) {
        if (name != script) text += "; " + name + "\r\n\r\n";
        script = name;
        text += Pair(key, "") + "\r\n";
    }
    return text;
}

// The four texts are 2, 3, 1 and 2 UTF-16 units long, which lets the character counts below show
// which lines went into a share.
const std::string kA = "\xe3\x81\x82\xe3\x81\x82";  // ああ
const std::string kI = "\xe3\x81\x84\xe3\x81\x84\xe3\x81\x84";  // いいい
const std::string kU = "\xe3\x81\x86";  // う
const std::string kE = "\xe3\x81\x88\xe3\x81\x88";  // ええ

// A translated signed line and an untranslated one flagged in SCENE01, a
// plain pair flagged in SCENE02 (twice), a line of the image flagged.
TEST_F(ToolFolder, StatsAndTodoReadTheFlags) {
    const std::string sig = Signature(9);
    Write("mes_chs/a.txt", "; SCENE01\r\n" + Pair(kA + sig, "A") + "; SCENE02\r\n" + Pair(kI, "I") + Pair(kU, "U"));
    Write(kImageFileName, ImageOf({{kE + sig, "E"}}));
    // This key is 2 units long without its signature, and neither the pairs nor the image hold it,
    // so it is the one untranslated line.
    Write(kJournalFileName, JournalOf({{"SCENE01", kU + "x" + sig}}));
    Flag("SCENE01", kA + sig, "A");
    Flag("SCENE01", kU + "x" + sig, "");
    // The pair for this text is plain while the flag's key is signed, so it is found by its text.
    // Flagging it twice gives five flags on four lines.
    Flag("SCENE02", kI + sig, "I");
    Flag("SCENE02", kI + sig, "I");
    Flag("SCENE03", kE + sig, "E");

    const Result stats = Run({"stats", Dir(), "--json"});
    ASSERT_EQ(stats.code, kExitClean) << stats.err;
    nlohmann::json report = ParsedJson(stats.out);
    nlohmann::json& progress = report["progress"];
    // In the file row the flagged characters are 2 + 3 = 5, from the signed and the plain pair,
    // and the translated one is the single character of kU. The total adds the 2 of the image's
    // line, giving 7. The flagged journal line counts only as untranslated, so flagged lines come
    // to 3, not 4.
    const struct {
        const char* row;
        nlohmann::json found;
        const char* expected;
    } kRows[] = {
        {"SCENE01 flags", RowWhere(report["scripts"], "script", "SCENE01"),
         R"({"script": "SCENE01", "pairs": 1, "signed": 1, "plain": 0, "overrides": 0, "errors": 0, "warnings": 0,
             "journaled": 1, "translated": 0, "missing": 1, "flags": 2})"},
        {"SCENE02 flags, one line flagged twice", RowWhere(report["scripts"], "script", "SCENE02"),
         R"({"script": "SCENE02", "pairs": 2, "signed": 0, "plain": 2, "overrides": 0, "errors": 0, "warnings": 0,
             "journaled": 0, "translated": 0, "missing": 0, "flags": 1})"},
        {"file: the signed and the plain pair flagged", RowWhere(progress["files"], "file", "mes_chs/a.txt"),
         R"({"file": "mes_chs/a.txt", "lines": {"translated": 1, "review": 0, "flagged": 2, "untranslated": 0},
             "characters": {"translated": 1, "review": 0, "flagged": 5, "untranslated": 0}})"},
        {"SCENE01: the flagged missing line stays untranslated", RowWhere(progress["scripts"], "script", "SCENE01"),
         R"({"script": "SCENE01", "lines": {"translated": 0, "review": 0, "flagged": 1, "untranslated": 1},
             "characters": {"translated": 0, "review": 0, "flagged": 2, "untranslated": 2}})"},
        {"SCENE03: a line of the image, flagged", RowWhere(progress["scripts"], "script", "SCENE03"),
         R"({"script": "SCENE03", "lines": {"translated": 0, "review": 0, "flagged": 1, "untranslated": 0},
             "characters": {"translated": 0, "review": 0, "flagged": 2, "untranslated": 0}})"},
        {"total", progress["total"],
         R"({"lines": {"translated": 1, "review": 0, "flagged": 3, "untranslated": 1},
             "characters": {"translated": 1, "review": 0, "flagged": 7, "untranslated": 2}})"},
    };
    for (const auto& row : kRows) EXPECT_EQ(row.found, nlohmann::json::parse(row.expected)) << row.row << "\n" << stats.out;

    const Result todo = Run({"todo", Dir()});
    ASSERT_EQ(todo.code, kExitClean) << todo.err;
    // The heading counts the flags in the file, so it says 5 although only four records follow.
    const std::string flagged = "; text_flag.txt: 5 flags\r\n\r\n; SCENE01\r\n\r\n";
    // 16 bytes are the 3 of the byte order mark, 2 for its line end, 9 for "; SCENE01" and 2 for
    // the line end after it.
    EXPECT_EQ(Read(kFlagFileName).substr(0, 16), std::string(kByteOrderMark) + "\r\n; SCENE01\r\n")
        << "the script comment on a line of its own after the byte order mark";
    const std::size_t apart = todo.out.find(flagged);
    ASSERT_NE(apart, std::string::npos) << todo.out;
    // Cut off before the flag list, because the flagged keys appear there again and would upset
    // the two searches below.
    const std::string untranslated = todo.out.substr(0, apart);
    EXPECT_NE(untranslated.find(kU + "x" + sig + "\r\n"), std::string::npos) << untranslated;
    EXPECT_EQ(untranslated.find(kA + sig), std::string::npos) << "a translated flagged line is no work left\n"
                                                              << untranslated;
    const std::string time = ", 2026-03-04 05:06:07";
    // Numbering runs on from the untranslated list: its single record took 0000, so the flagged
    // ones start at 0001. The second record has an empty translation because that is what the
    // player saw.
    EXPECT_EQ(todo.out.substr(apart + flagged.size()),
              std::string(kSourceMark) + "0001" + kSourceMark + kA + sig + "\r\n; flagged at SCENE01     : 00040h" +
                  time + "\r\n" + kTranslationMark + "0001" + kTranslationMark + "A\r\n\r\n" + kSourceMark + "0002" +
                  kSourceMark + kU + "x" + sig + "\r\n; flagged at SCENE01     : 00040h" + time + "\r\n" +
                  kTranslationMark + "0002" + kTranslationMark + "\r\n\r\n; SCENE02\r\n\r\n" + kSourceMark + "0003" +
                  kSourceMark + kI + sig + "\r\n; flagged at SCENE02     : 00040h" + time + "\r\n" + kTranslationMark +
                  "0003" + kTranslationMark + "I\r\n\r\n; SCENE03\r\n\r\n" + kSourceMark + "0004" + kSourceMark + kE +
                  sig + "\r\n; flagged at SCENE03     : 00040h" + time + "\r\n" + kTranslationMark + "0004" +
                  kTranslationMark + "E\r\n\r\n");

    // No flag file: no flags column, nothing flagged.
    fs::remove(dir_ / kFlagFileName);
    const Result none = Run({"stats", Dir(), "--json"});
    nlohmann::json noFlags = ParsedJson(none.out);
    for (const char* rows : {"files", "scripts"}) {
        for (const nlohmann::json& row : noFlags[rows]) EXPECT_FALSE(row.contains("flags")) << rows << "\n" << none.out;
    }
    EXPECT_FALSE(noFlags["total"].contains("flags")) << none.out;
    // Shows that the total is there and filled, so the missing "flags" above it means something.
    EXPECT_TRUE(noFlags["total"].contains("pairs")) << none.out;
    EXPECT_EQ(Run({"todo", Dir()}).out.find(kFlagFileName), std::string::npos);
}

// A flag file an editor saved otherwise than the game writes it reads as no
// flags at all: every command that counts flags refuses it, naming the fault.
TEST_F(ToolFolder, AFlagFileTheGameWouldMisreadIsRefused) {
    Write("mes_chs/a.txt", Pair(kA, "A"));
    // The UTF-16 case gives its length, 12, because the bytes contain nulls and a plain literal
    // would end at the first of them.
    const struct {
        const char* name;
        std::string bytes;
        const char* fault;
    } kCases[] = {
        {"UTF-16", std::string("\xFF\xFE;\0 \0S\0\r\0\n\0", 12), ":1: the file is UTF-16"},
        {"CR-only line ends", "; S\r\r" + Pair(kA, "A").substr(0, 10) + "\r", ":1: line ends are CR only"},
    };
    for (const auto& c : kCases) {
        // Opening the file for writing empties it, so each case replaces the flag file of the one
        // before.
        Write(kFlagFileName, c.bytes);
        for (const std::vector<std::string>& args : {std::vector<std::string>{"todo", Dir()},
                                                     std::vector<std::string>{"stats", Dir()},
                                                     std::vector<std::string>{"export", Dir(), "-o",
                                                                              (dir_ / "x.po").string()}}) {
            const Result r = Run(args);
            EXPECT_EQ(r.code, kExitCannotRun) << c.name << ", " << args[0] << ": " << r.out;
            // The file name and the fault are searched as one string, so the message has to give
            // the place directly after the name.
            EXPECT_NE(r.err.find(std::string(kFlagFileName) + c.fault), std::string::npos)
                << c.name << ", " << args[0] << ": " << r.err;
        }
    }
}

// A script update moves a signed line: its old translation, under the old
// signature, comes first, then the lines most like it.
TEST_F(ToolFolder, SuggestionsPutTheMovedLineFirst) {
    // The two sentences have 13 characters each and differ only in the first one.
    const std::string line = "\xe4\xbb\x8a\xe6\x97\xa5\xe3\x81\xaf\xe9\xa7\x85\xe3\x81\xae\xe5\x89\x8d\xe3\x81\xa7"
                             "\xe5\xbe\x85\xe3\x81\xa3\xe3\x81\xa6\xe3\x81\x84\xe3\x81\x9f\xe3\x80\x82";  // 今日は駅の前で待っていた。
    const std::string close = "\xe6\x98\xa8\xe6\x97\xa5\xe3\x81\xaf\xe9\xa7\x85\xe3\x81\xae\xe5\x89\x8d\xe3\x81\xa7"
                              "\xe5\xbe\x85\xe3\x81\xa3\xe3\x81\xa6\xe3\x81\x84\xe3\x81\x9f\xe3\x80\x82";  // 昨日は…
    const std::string far = "\xe7\x8c\xab\xe3\x82\x92\xe6\x8b\xbe\xe3\x81\xa3\xe3\x81\x9f";  // 猫を拾った
    Write("mes_chs/a.txt", Pair(close, "昨天在车站前一直在等。") + Pair(line + Signature(1), "今天在车站前一直在等。") +
                               Pair(far, "捡了猫"));
    // Holds the same signed key as a.txt with another translation. The suggestion expected below
    // carries this one, so it also shows which of the two files wins.
    Write("mes_chs/_fix.txt", Pair(line + Signature(1), "今天我在车站前等着。"));
    // No pair has signature 2, and the second text has an added "!", so both journal lines are
    // still untranslated and get suggestions.
    Write(kJournalFileName, JournalOf({{"SCENE01", line + Signature(2)}, {"SCENE01", far + "!" + Signature(2)}}));

    const Result r = Run({"todo", Dir(), "--suggest"});
    ASSERT_EQ(r.code, kExitClean) << r.err;
    // 0.85 is 11 / 13: each sentence counts 13 trigrams, with one reaching past either end, and
    // the changed first character spoils two of them. The moved line scores 1.00 because
    // signatures are left out of the comparison and of the printed text.
    const std::string first = std::string(kSourceMark) + "0000" + kSourceMark + line + Signature(2) + "\r\n" +
                              "; suggestion 1.00 (same text): " + line + " \xE2\x86\x92 今天我在车站前等着。\r\n" +
                              "; suggestion 0.85: " + close + " \xE2\x86\x92 昨天在车站前一直在等。\r\n" +
                              kTranslationMark + "0000" + kTranslationMark + "\r\n\r\n";
    EXPECT_NE(r.out.find(first), std::string::npos) << r.out;
    // 5 and 6 characters give 5 and 6 trigrams, 4 of them shared: 2 * 4 / (5 + 6) = 0.73.
    EXPECT_NE(r.out.find(far + "!" + Signature(2) + "\r\n; suggestion 0.73: " + far + " \xE2\x86\x92 捡了猫\r\n"),
              std::string::npos)
        << r.out;
    // Without --suggest, the records alone.
    EXPECT_EQ(Run({"todo", Dir()}).out.find("suggestion"), std::string::npos);
}

TEST(SuggestionIndex, RanksByTrigramsAndLeavesOutTheUnlike) {
    const std::string signedSource = "abcdefgh" + Signature(5);  // the index holds views
    // For "abcdefgx" the first and fourth sources share 6 of 8 trigrams, 12 / 16 = 0.75, and the
    // second shares 5, 10 / 16 = 0.625. The third shares none and is left out.
    SuggestionIndex index({{"abcdefgh", "1"}, {"abcdefxy", "2"}, {"zzzzzzzz", "3"}, {signedSource, "4"}});
    const struct {
        std::string asked;
        std::vector<std::string> expected;  // translations, in order
    } kCases[] = {
        {"abcdefgh" + Signature(6), {"1", "4", "2"}},  // the same text twice, then the nearest
        {"abcdefgx", {"1", "4", "2"}},
        {"qqqqqqqq", {}},
        {"", {}},
    };
    for (const auto& c : kCases) {
        std::vector<std::string> got;
        for (const Suggestion& s : index.Suggest(c.asked)) got.emplace_back(s.pair->translation);
        EXPECT_EQ(got, c.expected) << c.asked;
    }
}

// Lines as like as each other stay in the order they were found, also where
// their likeness has no exact binary form (8/15, 6/13) and a processor holds
// it wider than a double.
TEST(SuggestionIndex, TiesKeepTheirOrder) {
    // The second case is the first with its pairs swapped, so the expected order can come only
    // from the order of the input, not from the texts. In the first, 4 trigrams shared between
    // lines of 8 and 7 give 8/15; in the last, 3 shared between 7 and 6 give 6/13.
    const struct {
        std::vector<std::pair<std::string, std::string>> pairs;
        std::string asked;
        std::vector<std::string> expected;  // translations, in order
    } kCases[] = {
        {{{"abcdeyyy", "1"}, {"abcdezzz", "2"}}, "abcdefx", {"1", "2"}},
        {{{"abcdezzz", "2"}, {"abcdeyyy", "1"}}, "abcdefx", {"2", "1"}},
        {{{"abcdyyy", "1"}, {"abcdzzz", "2"}, {"abcdwww", "3"}}, "abcdex", {"1", "2", "3"}},
    };
    for (const auto& c : kCases) {
        std::vector<TranslatedSource> pairs;
        for (const auto& [source, translation] : c.pairs) pairs.push_back({source, translation});
        const SuggestionIndex index(pairs);
        std::vector<std::string> got;
        for (const Suggestion& s : index.Suggest(c.asked)) got.emplace_back(s.pair->translation);
        EXPECT_EQ(got, c.expected) << c.asked;
    }
}

// A line of more trigrams than a byte counts: the pair sharing all of them is
// still counted as sharing the most, among more candidates than are measured.
TEST(SuggestionIndex, LongLinesCountedInFull) {
    // Writes the three-byte form, which fits U+0800 to U+FFFF; n stays below 256 here. For n = 0
    // the bytes are E4 B8 80.
    const auto cjk = [](unsigned n) {  // U+4E00 + n, in UTF-8
        const unsigned c = 0x4E00 + n;
        return std::string{char(0xE0 | c >> 12), char(0x80 | (c >> 6 & 0x3F)), char(0x80 | (c & 0x3F))};
    };
    // The two lengths lie on either side of a byte's limit: a count of 256 held in a byte would
    // wrap to 0, and the best pair would look like the worst.
    for (unsigned length : {255u, 256u}) {
        std::string line;  // distinct characters: as many distinct trigrams
        for (unsigned i = 0; i < length; ++i) line += cjk(i);
        std::vector<std::string> sources = {line + line};  // holds every trigram of the line
        // Each of these 40 shares a single trigram with the line, enough to make it a candidate
        // but too little to be suggested, so exactly one result is expected.
        for (unsigned i = 0; i < 40; ++i) sources.push_back("Y" + cjk(i) + cjk(i + 1) + cjk(i + 2) + "Y");
        std::vector<TranslatedSource> pairs;
        for (const std::string& source : sources) pairs.push_back({source, "t"});
        const SuggestionIndex index(pairs);
        const std::vector<Suggestion> got = index.Suggest(line);
        ASSERT_EQ(got.size(), 1u) << length;
        EXPECT_EQ(got[0].pair->source, sources[0]) << length;
        // Twice over, the line adds but the two trigrams where its copies meet.
        EXPECT_DOUBLE_EQ(got[0].similarity, 2.0 * length / (length + length + 2)) << length;
    }
}

// Many lines asked at once, on one thread or several, answer as each asked
// alone: nothing of one line's asking stays for the next. The texts are made
// of few words, so that ties and same texts abound.
TEST(SuggestionIndex, AskedTogetherAnswersAsAlone) {
    const char* const kWords[] = {"\xe9\x9b\xa8", "rain", "\xe9\x9b\xaa\xe3\x81\xae", "snow", "in",
                                  "\xe5\xa4\x9c", "night", "at"};
    // Reads n as four digits in base 8, lowest first, each choosing a word, so 0 to 4095 give 4096
    // different texts. For n = 10 the digits are 2, 1, 0, 0.
    const auto textOf = [&](unsigned n) {
        std::string text;
        for (int w = 0; w < 4; ++w, n /= 8) text.append(kWords[n % 8]).append(w < 3 ? " " : "");
        return text;
    };
    std::vector<std::string> sources, translations;
    for (unsigned i = 0; i < 3000; ++i) {
        // 7919 is odd, so multiplying by it modulo 4096 repeats no number within these 3000 steps
        // and scatters the texts. Every third source is signed, with a byte from 1 to 200.
        sources.push_back(textOf(i * 7919 % 4096) + (i % 3 == 0 ? Signature(uint8_t(i % 200 + 1)) : ""));
        translations.push_back(std::to_string(i));
    }
    // Filled only after sources and translations have stopped growing: the index holds views, and
    // a vector that reallocates would move the strings under them.
    std::vector<TranslatedSource> pairs;
    for (std::size_t i = 0; i < sources.size(); ++i) pairs.push_back({sources[i], translations[i]});
    const SuggestionIndex index(pairs);
    std::vector<std::string> asked;
    for (unsigned i = 0; i < 1200; ++i) asked.push_back(textOf(i * 104729 % 4096) + Signature(uint8_t(i % 250 + 1)));
    // Views into asked, which therefore has to stay unchanged until the last comparison.
    const std::vector<std::string_view> keys(asked.begin(), asked.end());
    for (unsigned threads : {1u, 3u}) {
        std::vector<Suggestions> together;
        // Results arrive in batches, where first is the index of the batch's first key. The
        // callback appends without a lock, so it relies on the calls coming one after another even
        // with three threads.
        index.SuggestEach(keys, threads, [&](std::size_t first, const Suggestions* found, std::size_t count) {
            EXPECT_EQ(first, together.size()) << threads;  // in order, each key once
            together.insert(together.end(), found, found + count);
        });
        // Must hold before the loop, which indexes together by key.
        ASSERT_EQ(together.size(), keys.size());
        std::size_t suggested = 0;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const std::vector<Suggestion> alone = index.Suggest(keys[k]);
            ASSERT_EQ(std::size_t(together[k].count), alone.size()) << threads << " " << asked[k];
            for (std::size_t s = 0; s < alone.size(); ++s) {
                // Compares addresses, which works because both answers point to pairs of the same
                // index.
                EXPECT_EQ(together[k].list[s].pair, alone[s].pair) << threads << " " << asked[k] << " " << s;
                // Exact equality is intended: the same line has to give the same double whichever
                // way it is asked.
                EXPECT_EQ(together[k].list[s].similarity, alone[s].similarity) << threads << " " << asked[k];
                EXPECT_EQ(together[k].list[s].sameText, alone[s].sameText) << threads << " " << asked[k];
            }
            suggested += alone.size();
        }
        // Without this, an index that suggested nothing would pass, as empty answers agree with
        // each other. More than 1200 suggestions are required in all.
        EXPECT_GT(suggested, keys.size()) << threads;  // the lines asked about have suggestions to compare
    }
}

TEST_F(ToolFolder, ProgressPageStandsAlone) {
    // The angle brackets in the script name test the escaping, and the empty translation puts an
    // untranslated line on the page.
    Write("mes_chs/a.txt", "; SCENE<1>\r\n" + Pair(kA, "A") + Pair(kI, ""));
    const std::string page = (dir_ / "progress.html").string();
    const Result r = Run({"stats", Dir(), "--html", page});
    ASSERT_EQ(r.code, kExitClean) << r.err;
    EXPECT_EQ(r.out, "progress page written to " + page + "\n");
    const std::string html = Read("progress.html");
    // Strings that would let the page load something from elsewhere. "//" also catches addresses
    // written without a scheme, and it forbids such comments in the page.
    for (const char* outside : {"http:", "https:", "//", "<script", "src=", "url(", "@import"}) {
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    }
    EXPECT_NE(html.find("data-name=\"SCENE&lt;1&gt;\""), std::string::npos) << html;
    // The parent folder does not exist, so the page cannot be written and the command has to
    // report that in its exit code.
    EXPECT_EQ(Run({"stats", Dir(), "--html", (dir_ / "no such folder" / "p.html").string()}).code, kExitCannotRun);
}

}  // namespace
