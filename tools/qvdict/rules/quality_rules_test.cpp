// The proofreader's rules as one table of pairs, run through check: each
// planted fault found on its translation line with its rule, what is right in
// Chinese silent, silenced rules silent, a glossary with several translations.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "comparison_pairs.h"
#include "context_signature.h"
#include "base/csv_records.h"
#include "dictionary_files.h"
#include "rules/finding_rules.h"
#include "rules/glossary.h"
#include "base/command_status.h"
#include "cli/qvdict.h"
#include "scratch_path.h"

using namespace qvdict::base;
using namespace qvdict::rules;
using namespace qvdict::cli;

namespace {

namespace fs = std::filesystem;

// One pair and the exact set of rules check must report for it; an empty set asks for silence, so
// a finding too many fails just as a missing one does.
struct Row {
    const char* name;
    const char* above;  // comment lines above the pair, each with its line end; "" for none
    std::string source, translation;
    std::set<std::string> rules;  // expected on the translation line
};

// A context signature as text, made from bytes that are zero after the first two. out has one
// place more than the signature for the terminating NUL, which the conversion to std::string
// needs.
std::string Sig() {
    uint8_t bytes[kSignedBytes] = {0, 5};
    char out[kContextSignatureLength + 1];
    FormatContextSignature(bytes, out);
    return out;
}

// Built once and kept for the whole run, since the test holds pointers to the rows. No two rows
// share a source, so none can conflict with another's translation in the one file they all go
// into. Sources with アリス depend on the glossary that test writes.
const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        // Planted faults.
        {"hiragana left", "", "こんにちは", "你好さん", {"kana"}},
        {"katakana left", "", "ネコだ", "是ネコ", {"kana"}},
        {"half-width katakana left, which GBK lacks too", "", "ｱﾘｽ", "ｱﾘｽ呀", {"kana", "not-in-code-page"}},
        {"digit lost to a number word", "", "3つ", "三个", {"numbers"}},
        {"digit changed, full-width source", "", "１２個", "13个", {"numbers"}},
        {"digit added", "", "りんご", "苹果2", {"numbers"}},
        {"digits of a signed source compared without the signature", "", "10回" + Sig(), "11次", {"numbers"}},
        {"corner bracket not closed", "", "「はい」", "“是", {"unclosed-brackets"}},
        {"bracket closing nothing", "", "うん", "嗯）", {"unclosed-brackets"}},
        {"book title not closed", "", "本", "《书", {"unclosed-brackets"}},
        {"ASCII parenthesis not closed", "", "(笑)", "(笑", {"unclosed-brackets"}},
        {"ASCII quote not closed", "", "言った", "说\"好", {"unclosed-brackets"}},
        {"question lost", "", "本当？", "真的。", {"end-question"}},
        {"question lost inside brackets", "", "「本当？」", "“真的。”", {"end-question"}},
        {"exclamation lost", "", "やった！", "太好了", {"end-exclamation"}},
        {"both lost", "", "まさか！？", "不会吧", {"end-question", "end-exclamation"}},
        {"leading space lost", "", "　はい", "是", {"begin-space"}},
        {"leading space added", "", "ええ", " 嗯", {"begin-space"}},
        {"trailing space lost", "", "いいえ ", "不", {"end-space"}},
        {"glossary term translated otherwise", "", "アリスが来た", "爱莉来了", {"check-glossary"}},
        {"two faults on one line", "", "「3つ」", "“三个", {"numbers", "unclosed-brackets"}},
        // Right in Chinese.
        {"ellipsis doubled", "", "そうか…", "是吗……", {}},
        {"corner brackets as Chinese quotes", "", "「行こう」", "“走吧”", {}},
        {"white corner brackets as single quotes", "", "『本』", "‘书’", {}},
        {"full-width digits written in ASCII", "", "１２３円", "123日元", {}},
        {"thousands separator dropped", "", "1,000円", "1000日元", {}},
        {"leading zeros dropped", "", "００７号", "7号", {}},
        {"digits reordered", "", "3月5日", "5日3月", {}},
        {"Chinese punctuation for Japanese", "", "はい、そうです。", "是，是的。", {}},
        {"ASCII question mark", "", "何？", "什么?", {}},
        {"question and exclamation swapped", "", "えっ！？", "诶？！", {}},
        {"question before an ellipsis", "", "ええ？…", "诶？……", {}},
        {"names transliterated", "", "アリスとボブ", "爱丽丝和鲍勃", {}},
        {"glossary's second translation", "", "アリスも来た", "艾莉丝也来了", {}},
        {"middle dot kept", "", "アリス・リデル", "爱丽丝・利德尔", {}},
        {"middle dot as the game shows it", "", "アリス・リデルさん", "爱丽丝·利德尔小姐", {}},
        {"bracket left open as in the source", "", "「それでね", "“然后呢", {}},
        {"apostrophe", "", "行こう", "Let's go，走吧", {}},
        {"ideographic space for a space", "", "　そう", " 对", {}},
        // Silenced.
        {"one rule silenced", ";ignore: kana\r\n", "ねこ", "猫ね", {}},
        {"two rules silenced, after a note", ";; a note\r\n;ignore: numbers, end-question\r\n", "3つ？", "三个", {}},
        {"other rules stay", ";ignore: numbers\r\n", "いぬ？", "狗ね", {"kana", "end-question"}},
        {"silenced only directly above", ";ignore: kana\r\n\r\n", "とり", "鸟ね", {"kana"}},
    };
    return rows;
}

// Gives each test an empty scratch folder with the comparison folder inside; a test puts its files
// there with Write and then runs the command on them with Check.
class QualityRules : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = ScratchPath("qvdict-quality-rules");
        // A run that stopped before TearDown may have left files, which would mix with the new
        // ones.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / kComparisonFolder);
    }
    void TearDown() override { fs::remove_all(dir_); }
    void Write(const fs::path& relative, const std::string& bytes) {
        // Binary mode keeps the line ends of the test data as given. The stream is a temporary,
        // closed at the end of the statement, so the file is complete before check opens it; an
        // existing file is replaced.
        std::ofstream(dir_ / relative, std::ios::binary) << bytes;
    }
    // Runs check inside the test process and returns its JSON report. The exit status is not
    // looked at; output that is not JSON makes parse throw, which fails the test.
    nlohmann::json Check() {
        std::ostringstream out, err;
        RunQvdict({"check", dir_.string(), "--json"}, out, err);
        return nlohmann::json::parse(out.str());
    }
    fs::path dir_;
};

// Errors are what the game gets wrong: no comment passes them, and the
// comment that tries is itself a finding.
TEST_F(QualityRules, ErrorsCannotBeSilenced) {
    const struct {
        const char* rule;
        std::string pairs;
        int errorLine;  // in the file, the comment on line 1
    } kCases[] = {
        {"empty-translation", Pair("あ", ""), 3},
        {"not-in-code-page", Pair("ハート", "心\xE2\x99\xA5"), 3},
        {"source-overwritten", "\xE2\x97\x8B" "0001" "\xE2\x97\x8B" "あ\r\n" + Pair("い", "乙"), 3},
    };
    for (const auto& c : kCases) {
        Write(fs::path(kComparisonFolder) / "a.txt", std::string(";ignore: ") + c.rule + "\r\n" + c.pairs);
        const nlohmann::json report = Check();
        std::map<std::string, int> lineOf;
        // A rule reported twice keeps its last line. In the comparisons below, a rule that was not
        // reported reads as 0 and fails.
        for (const auto& finding : report["findings"]) lineOf[finding["rule"].get<std::string>()] = finding["line"];
        EXPECT_EQ(lineOf[c.rule], c.errorLine) << c.rule;
        EXPECT_EQ(lineOf["unknown-rule"], 1) << c.rule;
    }
}

TEST_F(QualityRules, EachFaultOnItsLineAndWhatIsRightSilent) {
    // The glossary has a byte order mark, a quoted term and two translations parted by a bar, so
    // the rows with the term rest on all three being read.
    Write(fs::path(kComparisonFolder) / kGlossaryFileName,
          "\xEF\xBB\xBFterm,translation,note\r\n\"アリス\",爱丽丝|艾莉丝,the heroine\r\n");
    std::string file = "; SCENE01\r\n";
    int line = 1;
    std::map<int, const Row*> byLine;  // translation line
    for (const Row& row : Rows()) {
        for (const char* c = row.above; *c != '\0'; ++c) line += *c == '\n';
        file += row.above + Pair(row.source, row.translation);
        // A pair is two lines, source and translation, so line now stands on the translation: 3
        // for the first row, 5 for the second. A comment line above a pair moves it one further.
        line += 2;
        byLine[line] = &row;
    }
    Write(fs::path(kComparisonFolder) / "a.txt", file);
    std::map<int, std::set<std::string>> found;
    const nlohmann::json report = Check();
    for (const auto& finding : report["findings"]) {
        // found is keyed by line alone, which works only while every finding is in this one file.
        ASSERT_EQ(finding["file"], "mes_chs/a.txt") << finding.dump();
        found[finding["line"].get<int>()].insert(finding["rule"].get<std::string>());
    }
    for (const auto& entry : byLine) {
        std::string actual;
        // Sets iterate in sorted order, so the joined names can be compared as text and show up in
        // a failure. Indexing found adds an empty set for a line without findings, which then
        // equals a silent row.
        for (const std::string& rule : found[entry.first]) actual += rule + " ";
        std::string expected;
        for (const std::string& rule : entry.second->rules) expected += rule + " ";
        EXPECT_EQ(actual, expected) << entry.second->name << " (line " << entry.first << ")";
        // Lines already compared are taken out; what stays was reported on a source or comment
        // line, where no row expects anything.
        found.erase(entry.first);
    }
    for (const auto& stray : found) {
        for (const std::string& rule : stray.second) ADD_FAILURE() << rule << " on line " << stray.first << ", no row's translation line";
    }
}

TEST_F(QualityRules, SilencingCommentsAreCheckedAndReachAcrossFiles) {
    // The conflict is reported on b.txt's pair, which its comment silences;
    // an unknown name is a finding on the comment's line.
    Write(fs::path(kComparisonFolder) / "a.txt", Pair("line", "one"));
    Write(fs::path(kComparisonFolder) / "b.txt",
          ";ignore: inconsistent\r\n" + Pair("line", "two") + ";ignore: kanna\r\n" + Pair("more", "more2x"));
    const nlohmann::json report = Check();
    ASSERT_EQ(report["findings"].size(), 2u) << report.dump(1);
    EXPECT_EQ(report["findings"][0]["line"], 4);
    EXPECT_EQ(report["findings"][0]["rule"], "unknown-rule");
    EXPECT_EQ(report["findings"][1]["rule"], "numbers");
}

TEST_F(QualityRules, GlossaryFileProblemsAndLookup) {
    // terms is how many rows are taken over, problemLines the lines complained about, in order. A
    // row without a translation is dropped alone and the next one kept; a missing translation
    // column leaves no terms at all. The quote that never closes is expected at 0, which is no
    // line of the file.
    const struct {
        const char* name;
        std::string bytes;
        std::size_t terms;
        std::vector<int> problemLines;
    } kCases[] = {
        {"header and two rows", "term,translation\nA,b|c\n\"D,E\",\"f \"\"g\"\"\"\n", 2, {}},
        {"columns in another order, a note", "note,translation,term\r\nn,b,A\r\n", 1, {}},
        {"no translation column", "term,note\nA,b\n", 0, {1}},
        {"row without translation", "term,translation\nA,\nB,c\n", 1, {2}},
        {"quote never closed", "term,translation\nA,\"b\n", 0, {0}},
        {"empty file", "", 0, {}},
    };
    for (const auto& row : kCases) {
        std::vector<qvdict::base::Diagnostic> problems;
        const Glossary glossary = ParseGlossary(row.bytes, &problems);
        EXPECT_EQ(glossary.terms.size(), row.terms) << row.name;
        std::vector<int> lines;
        for (const qvdict::base::Diagnostic& problem : problems) lines.push_back(problem.place.line);
        EXPECT_EQ(lines, row.problemLines) << row.name;
    }
    std::vector<qvdict::base::Diagnostic> problems;
    // Parsed again to see the fields themselves: the comma inside quotes stays in the term, and
    // doubled quotes become single ones.
    const Glossary glossary = ParseGlossary("term,translation\n\"D,E\",\"f \"\"g\"\"\"\n", &problems);
    ASSERT_EQ(glossary.terms.size(), 1u);
    EXPECT_EQ(glossary.terms[0].term, "D,E");
    EXPECT_EQ(glossary.terms[0].translations, std::vector<std::string>{"f \"g\""});

    // check reports a broken glossary; lookup names the terms a source holds.
    Write(fs::path(kComparisonFolder) / "a.txt", Pair("アリスです", "是爱丽丝"));
    // With a semicolon the header is one column, so neither needed column is found. The pair is
    // right by itself, which leaves the glossary's finding as the only one.
    Write(fs::path(kComparisonFolder) / kGlossaryFileName, "term;translation\n");
    const nlohmann::json report = Check();
    ASSERT_EQ(report["findings"].size(), 1u) << report.dump(1);
    EXPECT_EQ(report["findings"][0]["rule"], "glossary-format");
    EXPECT_EQ(report["findings"][0]["file"], "mes_chs/glossary.csv");
    Write(fs::path(kComparisonFolder) / kGlossaryFileName, "term,translation,note\nアリス,爱丽丝|艾莉丝,the heroine\n");
    std::ostringstream out, err;
    EXPECT_EQ(RunQvdict({"lookup", dir_.string(), "アリスです"}, out, err), kExitClean) << err.str();
    EXPECT_NE(out.str().find("glossary: アリス: 爱丽丝 | 艾莉丝 (the heroine)\n"), std::string::npos) << out.str();
}

// The catalogue is one table: each rule found by its name, check --help and
// --list-rules list every rule, and the README lists every rule by name.
TEST(FindingRules, OneCatalogue) {
    std::ostringstream list, help, err;
    ASSERT_EQ(RunQvdict({"check", "--list-rules"}, list, err), kExitClean) << err.str();
    ASSERT_EQ(RunQvdict({"check", "--help"}, help, err), kExitClean) << err.str();
    std::ostringstream readmeText;
#ifndef _WIN32  // the source tree is where the native build runs
    std::ifstream readme(fs::path(QVDICT_SOURCE_DIR) / ".." / ".." / "README.md");
    readmeText << readme.rdbuf();
    // If the README could not be opened its text is empty, and the test stops here instead of
    // failing once for each rule.
    ASSERT_FALSE(readmeText.str().empty());
#endif
    std::set<std::string> names;
    // Walks the values from 0 up to kCount, so kCount has to stay the last enumerator.
    for (int i = 0; i < int(Rule::kCount); ++i) {
        const RuleInfo& info = InfoOf(Rule(i));
        EXPECT_EQ(int(info.rule), i) << info.name << ": the table's rows follow the enum";
        EXPECT_TRUE(names.insert(info.name).second) << info.name << " twice";
        // Compares addresses: the lookup by name must return the very row that the lookup by value
        // does.
        EXPECT_EQ(FindRule(info.name), &info) << info.name;
        EXPECT_EQ(std::string(info.name).find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"), std::string::npos)
            << info.name << " is not kebab-case";
        // The space after the name keeps a rule from being found as the beginning of a longer
        // name; the backticks do the same for the README.
        const std::string row = std::string(info.name) + " ";
        EXPECT_NE(list.str().find(row), std::string::npos) << info.name << " not in --list-rules";
        EXPECT_NE(help.str().find(row), std::string::npos) << info.name << " not in check --help";
#ifndef _WIN32
        EXPECT_NE(readmeText.str().find("`" + std::string(info.name) + "`"), std::string::npos)
            << info.name << " not in the README";
#endif
    }
    EXPECT_EQ(FindRule("no-such-rule"), nullptr);
}

}  // namespace
