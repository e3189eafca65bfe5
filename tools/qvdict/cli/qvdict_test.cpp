#include "base/command_status.h"
#include "cli/qvdict.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "comparison_pairs.h"
#include "comparison_text.h"
#include "context_signature.h"
#include "dictionary_files.h"
#include "line_flag.h"
#include "folder/folder_scan.h"
#include "folder/game_lookup.h"
#include "journal_core.h"
#include "json_test_support.h"
#include "secdic.h"
#include "translation_lookup.h"
#include "scratch_path.h"

using namespace qvdict::base;
using namespace qvdict::folder;
using namespace qvdict::cli;

namespace {

namespace fs = std::filesystem;
using DicPtr = std::unique_ptr<ISecDic>;

// The signature of a line whose terminating NUL is followed by one byte, then zeros.
std::string Signature(uint8_t afterNul) {
    uint8_t bytes[kSignedBytes] = {0, afterNul};
    char out[kContextSignatureLength + 1];
    FormatContextSignature(bytes, out);
    return out;
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct Result {
    int code;
    std::string out, err;
};

// The names in a folder, sorted: what a command left behind.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class Qvdict : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = ScratchPath("qvdict-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / kComparisonFolder);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Write(const std::string& relative, const std::string& bytes) {
        std::ofstream(dir_ / relative, std::ios::binary) << bytes;
    }
    void Reset() {
        fs::remove_all(dir_);
        fs::create_directories(dir_ / kComparisonFolder);
    }
    Result Run(std::vector<std::string> args) {
        std::ostringstream out, err;
        int code = RunQvdict(args, out, err);
        return {code, out.str(), err.str()};
    }
    std::string Dir() const { return dir_.string(); }

    fs::path dir_;
};

// Journal-style lines in other encodings: what a text editor's wrong choice writes.
std::string Utf16Le(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) bytes += {char(unit & 0xFF), char(unit >> 8)};
    return bytes;
}

TEST_F(Qvdict, EveryCheckFindingFiresOnItsLine) {
    const std::string sig = Signature(0x11);
    std::string lowerSig = Signature(0xAB);
    std::transform(lowerSig.begin(), lowerSig.end(), lowerSig.begin(), [](char c) { return char(std::tolower(c)); });
    const std::string hex63 = sig.substr(0, sig.size() - 1);
    const std::string fullWidthDigits = "\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93\xEF\xBC\x94";  // １２３４
    const std::string image = ImageOf({{"line", "x"}});
    const struct {
        const char* name;
        std::map<std::string, std::string> files;  // relative to the game folder
        std::string expected;  // the start of the one finding
        std::string fragment;
        const char* rule;
        int code;
    } kCases[] = {
        {"conflict", {{"mes_chs/a.txt", Pair("line", "one")}, {"mes_chs/b.txt", Pair("line", "two")}},
         "mes_chs/b.txt:1: warning: ", "same source as mes_chs/a.txt:1", "inconsistent", 0},
        {"override replacing nothing", {{"mes_chs/a.txt", Pair("line", "one")}, {"mes_chs/_o.txt", Pair("other", "two")}},
         "mes_chs/_o.txt:1: warning: ", "override replaces nothing", "override-unused", 0},
        {"translation equals source", {{"mes_chs/a.txt", Pair("line", "line")}}, "mes_chs/a.txt:2: warning: ",
         "translation equals the source;", "same", 0},
        {"translation equals text part", {{"mes_chs/a.txt", Pair("line" + sig, "line")}},
         "mes_chs/a.txt:2: warning: ", "before its signature", "same", 0},
        {"signature only", {{"mes_chs/a.txt", Pair(sig, "x")}}, "mes_chs/a.txt:2: error: ", "only a signature", "signature-only", 1},
        {"translation without source", {{"mes_chs/a.txt", Translation("orphan")}}, "mes_chs/a.txt:1: error: ",
         "without a source", "orphan-translation", 1},
        {"source overwritten", {{"mes_chs/a.txt", Source("first") + Pair("second", "x")}},
         "mes_chs/a.txt:2: error: ", "the earlier one is forgotten", "source-overwritten", 1},
        {"short translation", {{"mes_chs/a.txt", Source("line") + kTranslationMark + "0000\t\t\t\r\n"}},
         "mes_chs/a.txt:2: error: ", "the pair is lost", "short-translation-mark", 1},
        {"split line", {{"mes_chs/a.txt", Pair(std::string(1600, 'a'), "x")}}, "mes_chs/a.txt:1: error: ",
         "line of 1610 bytes", "split-line", 1},
        {"invalid UTF-8", {{"mes_chs/a.txt", Pair("line", "bad\xff")}}, "mes_chs/a.txt:2: error: ",
         "column 10: not valid UTF-8", "invalid-utf8", 1},
        {"NUL byte", {{"mes_chs/a.txt", Pair("line", std::string("tr\0rest", 7))}}, "mes_chs/a.txt:2: error: ",
         "NUL byte", "nul-byte", 1},
        {"outside code page 936", {{"mes_chs/a.txt", Pair("line", "a\xea\xb0\x80")}}, "mes_chs/a.txt:2: error: ",
         "column 8: U+AC00 is not in code page 936", "not-in-code-page", 1},
        {"empty translation", {{"mes_chs/a.txt", Pair("line", "")}}, "mes_chs/a.txt:2: error: ", "empty line", "empty-translation", 1},
        {"too long", {{"mes_chs/a.txt", Pair("line", std::string(600, 'a'))}}, "mes_chs/a.txt:2: error: ",
         "600 UTF-16 units, 600 GBK bytes", "max-length", 1},
        {"malformed signature", {{"mes_chs/a.txt", Pair("line" + lowerSig, "x")}}, "mes_chs/a.txt:1: error: ",
         "64 upper-case hexadecimal digits", "malformed-signature", 1},
        // The id of full-width digits: the text starts inside the third of them.
        {"full-width id", {{"mes_chs/a.txt", kSourceMark + fullWidthDigits + kSourceMark + "text\r\n" + Translation("x")}},
         "mes_chs/a.txt:1: error: ", "the game reads the text as \"\\xBC\\x93\xEF\xBC\x94\xE2\x97\x8Btext\"", "misplaced-mark", 1},
        {"three-digit id", {{"mes_chs/a.txt", kSourceMark + std::string("123") + kSourceMark + "text\r\n" + Translation("x")}},
         "mes_chs/a.txt:1: error: ", "reads the text as \"ext\"", "misplaced-mark", 1},
        {"63 digits", {{"mes_chs/a.txt", Pair("line" + hex63, "x")}}, "mes_chs/a.txt:1: error: ",
         "\"//\" and 63 hexadecimal digits:", "malformed-signature", 1},
        {"space after the signature", {{"mes_chs/a.txt", Pair("line" + sig + " ", "x")}}, "mes_chs/a.txt:1: error: ",
         "64 hexadecimal digits and spaces", "malformed-signature", 1},
        {"source at the end", {{"mes_chs/a.txt", Pair("one", "x") + "\r\n; last\r\n" + Source("left")}},
         "mes_chs/a.txt:5: error: ", "without a translation line before the end of the file", "source-at-end", 1},
        {"indented mark", {{"mes_chs/a.txt", Pair("one", "x") + " \t" + Source("two")}}, "mes_chs/a.txt:3: error: ",
         "begins with spaces or tabs", "indented-mark", 1},
        {"CR-only line ends", {{"mes_chs/a.txt", kSourceMark + std::string("0000") + kSourceMark + "line\r" +
                                                     kTranslationMark + "0000" + kTranslationMark + "x\r"}},
         "mes_chs/a.txt:1: error: ", "CR only", "cr-line-ends", 1},
        {"empty source", {{"mes_chs/a.txt", Pair("", "x")}}, "mes_chs/a.txt:1: error: ", "empty source", "empty-source", 1},
        {"short mark", {{"mes_chs/a.txt", Pair("one", "x") + kSourceMark + "12" + kSourceMark + "\r\n"}},
         "mes_chs/a.txt:3: error: ", "shorter than its 10 bytes of marks", "short-marks", 1},
        {"overrides disagree",
         {{"mes_chs/a.txt", Pair("line", "base")}, {"mes_chs/_1.txt", Pair("line", "one")},
          {"mes_chs/_2.txt", Pair("line", "two")}},
         "mes_chs/_1.txt:1: warning: ", "mes_chs/_2.txt:1 wins", "overrides-disagree", 0},
        {"plain override beside a signed entry",
         {{"mes_chs/a.txt", Pair("line" + sig, "signed") + Pair("line", "plain")}, {"mes_chs/_o.txt", Pair("line", "fixed")}},
         "mes_chs/_o.txt:1: warning: ", "does not replace the signed entry for the same text at mes_chs/a.txt:1", "override-shadowed", 0},
        {"signed-only override target", {{"mes_chs/a.txt", Pair("line" + sig, "signed")}, {"mes_chs/_o.txt", Pair("line", "fixed")}},
         "mes_chs/_o.txt:1: warning: ", "does not replace the signed entry", "override-shadowed", 0},
        {"image cut short", {{"mes_chs/a.txt", Pair("other", "y")}, {"mes_chs.bin", image + "1234567"}},
         "mes_chs.bin:0: error: ", "damaged at byte 24: the game keeps the 1 entry before it and ignores the last 7 bytes", "image-damaged", 1},
        {"image entry empty", {{"mes_chs/a.txt", Pair("other", "y")}, {"mes_chs.bin", ImageOf({{"line", ""}})}},
         "mes_chs.bin:0: error: ", "1 entry with an empty translation", "image-empty-translation", 1},
        {"image out of order", {{"mes_chs/a.txt", Pair("other", "y")},
                                {"mes_chs.bin", ImageOf({{"b", "2"}}) + ImageOf({{"a", "1"}}) + ImageOf({{"c", "3"}})}},
         "mes_chs.bin:0: error: ", "out of key order", "image-out-of-order", 1},
        {"image entry too long", {{"mes_chs/a.txt", Pair("other", "y")}, {"mes_chs.bin", ImageOf({{"line", std::string(1600, 'x')}})}},
         "mes_chs.bin:0: error: ", "never shows", "image-entry-too-long", 1},
        {"Shift-JIS file", {{"mes_chs/a.txt", "\x81\x9B" "0000\x81\x9B\x82\xa0\x82\xa2\r\n\x81\x9C" "0000\x81\x9C\x82\xa4\r\n"}},
         "mes_chs/a.txt:1: error: ", "Shift-JIS (code page 932), not UTF-8", "file-encoding", 1},
        {"GBK file", {{"mes_chs/a.txt", "; \xc4\xe3\r\n\xA1\xF0" "0000\xA1\xF0\xa4\xa2\r\n\xA1\xF1" "0000\xA1\xF1\xc4\xe3\r\n"}},
         "mes_chs/a.txt:2: error: ", "GBK (code page 936), not UTF-8", "file-encoding", 1},
        {"UTF-16 file", {{"mes_chs/a.txt", Utf16Le(u"\u25CB0000\u25CBline\r\n\u25CF0000\u25CFx\r\n")}},
         "mes_chs/a.txt:1: error: ", "UTF-16, not UTF-8", "file-encoding", 1},
    };
    for (const auto& row : kCases) {
        Reset();
        for (const auto& file : row.files) Write(file.first, file.second);
        const Result r = Run({"check", Dir()});
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 2u) << row.name << ":\n" << r.out << r.err;
        EXPECT_EQ(lines[0].rfind(row.expected, 0), 0u) << row.name << ": " << lines[0];
        EXPECT_NE(lines[0].find(row.fragment), std::string::npos) << row.name << ": " << lines[0];
        const std::string tag = std::string(" [") + row.rule + "]";
        EXPECT_TRUE(lines[0].size() >= tag.size() && lines[0].compare(lines[0].size() - tag.size(), tag.size(), tag) == 0)
            << row.name << ": " << lines[0];
        EXPECT_EQ(r.code, row.code) << row.name;
    }
}

TEST_F(Qvdict, CleanFolderHasNoFindings) {
    Write("mes_chs/a.txt", std::string(kByteOrderMark) + "; opening\r\n" + Pair("line", "\xe4\xbd\xa0\xc2\xb7") +
                               Pair("dot", "\xe3\x83\xbb") + Pair("line" + Signature(1), "signed"));
    // The longest source a piece holds whole; its line end arrives as a piece of its own.
    Write("mes_chs/b.txt", Pair("same", "x") + Pair("other", "y") + Pair(std::string(kMaxSourceBytes, 'a'), "long"));
    Write("mes_chs/c.txt", Pair("same", "x") + Pair("other", "z"));
    // Two overrides that agree; a plain source with a few hexadecimal digits after "//";
    // a journal's layout with its run header, script comment and CR LF ends.
    Write("mes_chs/_fix.txt", Pair("other", "settled"));
    Write("mes_chs/_fix2.txt", Pair("other", "settled"));
    Write("mes_chs/d.txt", Pair("url //CAFE", "link") + "\r\n; \xe2\x96\xa0" "2026-01-01 00:00:00\xe2\x96\xa0\r\n\r\n"
                               "; SCENE01\r\n\r\n" + Pair("scene" + Signature(2), "\xe5\x9c\xba") + "\r\n");
    Write("mes_chs/notes.md", Translation("not a comparison file"));
    Write(kImageFileName, ImageOf({{"shipped", "x"}, {"shipped" + Signature(3), "y"}}));
    const Result r = Run({"check", Dir()});
    EXPECT_EQ(r.out, "6 files, 12 pairs kept, 2 entries in mes_chs.bin, 0 errors, 0 warnings\n");
    EXPECT_EQ(r.code, 0);

    const Result json = Run({"check", Dir(), "--json"});
    EXPECT_EQ(ParsedJson(json.out), nlohmann::json::parse(R"({"findings": [], "summary": {"files": 6, "pairs": 12,
                                                          "image_entries": 2, "errors": 0, "warnings": 0}})"));
}

// The catalogue for machines as for people: the same rules in the same order.
TEST_F(Qvdict, RulesListedAsJson) {
    const Result text = Run({"check", "--list-rules"});
    const Result json = Run({"check", "--list-rules", "--json"});
    ASSERT_EQ(json.code, kExitClean) << json.err;
    const nlohmann::json parsed = ParsedJson(json.out);
    std::istringstream lines(text.out);
    std::string line;
    std::size_t i = 0;
    for (; std::getline(lines, line); ++i) {
        ASSERT_LT(i, parsed["rules"].size()) << line;
        const nlohmann::json& rule = parsed["rules"][i];
        EXPECT_EQ(line.substr(0, line.find(' ')), rule["rule"]) << line;
        EXPECT_NE(line.find(rule["level"].get<std::string>() + " "), std::string::npos) << line;
        EXPECT_NE(line.find(rule["description"].get<std::string>()), std::string::npos) << line;
    }
    EXPECT_EQ(i, parsed["rules"].size());
}

TEST_F(Qvdict, JsonFindings) {
    Write("mes_chs/a.txt", Translation("orphan") + Pair("line", "line"));
    const Result r = Run({"check", Dir(), "--json"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(ParsedJson(r.out), nlohmann::json::parse(R"({"findings": [
        {"file": "mes_chs/a.txt", "line": 1, "rule": "orphan-translation", "level": "error",
         "message": "translation line without a source line before it; the game ignores it"},
        {"file": "mes_chs/a.txt", "line": 3, "rule": "same", "level": "warning",
         "message": "translation equals the source; the game drops the pair"}
        ], "summary": {"files": 1, "pairs": 0, "image_entries": null, "errors": 1, "warnings": 1}})"));
    // The fields in the order they have always had, for readers that take them in turn.
    const auto ordered = nlohmann::ordered_json::parse(r.out, nullptr, false);
    std::vector<std::string> keys;
    if (ordered.is_object()) {
        for (const auto& item : ordered.items()) keys.push_back(item.key());
        if (ordered["findings"].is_array() && !ordered["findings"].empty()) {
            for (const auto& item : ordered["findings"][0].items()) keys.push_back(item.key());
        }
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"findings", "summary", "file", "line", "rule", "level", "message"}));
}

// Names the reports carry are bytes from the files: what is not UTF-8 in
// them comes out as U+FFFD, once for each broken sequence, and the report
// stays JSON.
TEST_F(Qvdict, JsonReplacesWhatIsNotUtf8) {
    const std::string kReplacement = "\xef\xbf\xbd";
    Write("mes_chs/a.txt", "; A\xff\xfe\r\n" + Pair("one", "1") + "; B\xe3\x81\r\n" + Pair("two", "2") +
                               "; C\xe3\x81\xe3\x82\x84\r\n" + Pair("three", "3"));
#ifndef _WIN32
    Write("mes_chs/d\xff.txt", Pair("four", "4"));  // a name Windows cannot give
#endif
    const Result stats = Run({"stats", Dir(), "--json"});
    EXPECT_EQ(stats.code, kExitClean) << stats.err;
    nlohmann::json report = ParsedJson(stats.out);
    const struct {
        const char* name;
        std::string script;
    } kScripts[] = {
        {"two invalid bytes", "A" + kReplacement + kReplacement},
        {"a cut sequence at the end", "B" + kReplacement},
        {"a cut sequence before a whole one", "C" + kReplacement + "\xe3\x82\x84"},
    };
    for (const auto& row : kScripts) {
        nlohmann::json found = RowWhere(report["scripts"], "script", row.script);
        EXPECT_EQ(found["pairs"], 1) << row.name << "\n" << stats.out;
    }
#ifndef _WIN32
    const Result check = Run({"check", Dir(), "--json"});
    nlohmann::json findings = ParsedJson(check.out)["findings"];
    EXPECT_NE(RowWhere(findings, "file", "mes_chs/d" + kReplacement + ".txt"), nullptr) << check.out;
    EXPECT_NE(RowWhere(ParsedJson(stats.out)["files"], "file", "mes_chs/d" + kReplacement + ".txt"), nullptr)
        << stats.out;
#endif
}

TEST_F(Qvdict, BinaryFileIsReportedNotFatal) {
    std::string bytes;
    for (int i = 0; i < 5000; ++i) bytes += char((i * 131 + 7) % 256);
    Write("mes_chs/blob.txt", bytes);
    const Result r = Run({"check", Dir()});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("mes_chs/blob.txt:1: error: "), std::string::npos) << r.out;
}

TEST_F(Qvdict, UnreadableFileIsReportedAndSkipped) {
    Write("mes_chs/a.txt", Pair("line", "x"));
    std::error_code error;
    fs::create_symlink(dir_ / "nowhere", dir_ / "mes_chs" / "b.txt", error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    const Result r = Run({"check", Dir()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "mes_chs/b.txt:0: error: cannot read the file; the game skips it [unreadable-file]\n"
                     "2 files, 1 pair kept, 1 error, 0 warnings\n");
}

// The folder as a test states it, unsorted, for the game's own FillDictionaries.
std::vector<FolderEntry> StatedFolder(const std::string&) {
    return {{"b.txt", false}, {"notes.md", false}, {"_2.txt", false}, {"old.txt", true}, {"a.txt", false},
            {"_1.txt", false}, {"c.txt", false}, {"_o.txt", false}};
}

// What the game loads and exports: FillDictionaries over the stated folder, and SaveImage.
std::string GameExport(const fs::path& dir) {
    DicPtr dic(CreateSecDic());
    FillDictionaries(dic.get(), nullptr, (dir / "").string(), StatedFolder);
    return SavedImage(dic.get());
}

TEST_F(Qvdict, BuildEqualsTheGamesExport) {
    Write("mes_chs/a.txt", Pair("one", "first") + Pair("two", "second") + Pair("three", "three"));
    Write("mes_chs/b.txt", Pair("one", "again") + Pair("four" + Signature(2), "signed"));
    Write("mes_chs/_1.txt", Pair("two", "override"));
    Write("mes_chs/_2.txt", Pair("two", "later override"));
    const std::string expected = GameExport(dir_);
    ASSERT_FALSE(expected.empty());

    const Result r = Run({"build", Dir()});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadBytes(dir_ / kExportFileName), expected);
    const fs::path other = dir_ / "other.bin";
    EXPECT_EQ(Run({"build", Dir(), "-o", other.string()}).code, 0);
    EXPECT_EQ(ReadBytes(other), expected);
    EXPECT_EQ(Names(dir_), (std::vector<std::string>{"mes_chs", kExportFileName, "other.bin"}));
}

TEST_F(Qvdict, BuildWithoutTranslationsWritesNothing) {
    Write("mes_chs/a.txt", Pair("same", "same"));
    const Result r = Run({"build", Dir()});
    EXPECT_EQ(r.code, kExitCannotRun);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("no translations"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / kExportFileName));
}

// What the game reads and what players and translators fill is never an
// output's target: each command refuses it, and the folder stays as it was.
TEST_F(Qvdict, OutputsNeverReplaceTheGamesFiles) {
    const std::map<std::string, std::string> files = {
        {"mes_chs/a.txt", Pair("x", "y")},
        {kJournalFileName, "; S\r\n\r\n" + Pair("j", "")},
        {kFlagFileName, "; S\r\n\r\n" + Pair("f", "g")},
        {kImageFileName, "not an image"},
    };
    for (const auto& file : files) Write(file.first, file.second);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* is;
    };
    std::vector<Case> cases = {
        {"export onto the journal", {"export", Dir(), "-o", (dir_ / kJournalFileName).string(), "--format", "po"},
         "the journal"},
        {"export onto the flag file, in another case",
         {"export", Dir(), "-o", (dir_ / "TEXT_FLAG.TXT").string(), "--format", "csv"}, "the flag file"},
        {"export onto a comparison file", {"export", Dir(), "-o", (dir_ / "mes_chs" / "a.txt").string(), "--format", "po"},
         "a comparison file"},
        {"export onto a new comparison file", {"export", Dir(), "-o", (dir_ / "mes_chs" / "new.txt").string(),
         "--format", "po"}, "a comparison file"},
        {"the progress page onto a comparison file", {"stats", Dir(), "--html", (dir_ / "mes_chs" / "a.txt").string()},
         "a comparison file"},
        {"build onto the shipped image", {"build", Dir(), "-o", (dir_ / kImageFileName).string()}, "the shipped image"},
    };
#ifndef _WIN32  // Wine makes no links
    const fs::path link = dir_ / "link.po";
    fs::create_symlink(dir_ / "mes_chs" / "a.txt", link);
    cases.push_back({"export through a link to a comparison file", {"export", Dir(), "-o", link.string()},
                     "a comparison file"});
#endif
    for (const Case& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.code, kExitCannotRun) << c.name << ": " << r.out << r.err;
        EXPECT_NE(r.err.find(std::string(" is ") + c.is), std::string::npos) << c.name << ": " << r.err;
        for (const auto& file : files) {
            std::ifstream in(dir_ / file.first, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), file.second) << c.name << ": " << file.first;
        }
        EXPECT_FALSE(fs::exists(dir_ / "mes_chs" / "new.txt")) << c.name;
    }
}

TEST_F(Qvdict, LookupFollowsTheGamesOrder) {
    const std::string sigA = Signature(0xA1), sigB = Signature(0xB2);
    Write("mes_chs/a.txt", Pair("both", "text plain") + Pair("both" + sigA, "text signed") +
                               Pair("split", "one") + Pair("fixed", "ordinary"));
    Write("mes_chs/b.txt", Pair("split", "two"));
    Write("mes_chs/c.txt", Pair("split", "three"));
    Write("mes_chs/_o.txt", Pair("fixed", "override"));
    Write(kImageFileName, ImageOf({{"both" + sigB, "image signed both"}, {"img", "image plain"}, {"img" + sigA, "image signed"}}));
    const std::string hexA = "00A1", hexB = "00B2";
    const struct {
        const char* text;
        const std::string* after;
        std::string translation;
        std::string from;
    } kCases[] = {
        {"both", &hexA, "text signed", "from: the comparison files, signed entry, mes_chs/a.txt:3"},
        {"both", &hexB, "text plain", "from: the comparison files, plain entry, mes_chs/a.txt:1"},
        {"both", nullptr, "text plain", "from: the comparison files, plain entry, mes_chs/a.txt:1"},
        {"img", &hexA, "image signed", "from: the shipped image mes_chs.bin, signed entry"},
        {"img", &hexB, "image plain", "from: the shipped image mes_chs.bin, plain entry"},
        {"fixed", nullptr, "override", "from: the comparison files, plain entry, mes_chs/_o.txt:1 (override)"},
    };
    DicPtr text(CreateSecDic()), image(CreateSecDic());
    FillDictionaries(text.get(), image.get(), (dir_ / "").string(), StatedFolder);
    for (const auto& row : kCases) {
        std::vector<std::string> args = {"lookup", Dir(), row.text};
        if (row.after != nullptr) args.insert(args.end(), {"--after", *row.after});
        const Result r = Run(args);
        EXPECT_EQ(r.code, 0) << row.text << r.err;
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_GE(lines.size(), 2u) << row.text << ": " << r.out;
        EXPECT_EQ(lines[0], "translation: " + row.translation) << row.text;
        EXPECT_EQ(lines[1], row.from) << row.text;
        if (row.after != nullptr) {
            // The same answer straight from the game's lookup order.
            uint8_t bytes[kSignedBytes] = {0, uint8_t(std::stoi(row.after->substr(2), nullptr, 16))};
            char key[kKeyBufferBytes];
            const auto plainLen = int32_t(std::strlen(row.text));
            BuildLineKey(key, row.text, plainLen, bytes);
            const int32_t n = LookupInOrder(text.get(), image.get(), key, plainLen);
            ASSERT_GE(n, 0) << row.text;
            EXPECT_EQ(std::string(key, std::size_t(n)), row.translation) << row.text;
        }
    }

    // Ordinary files that disagree: the place named is the one whose translation the game found.
    const Result split = Run({"lookup", Dir(), "split"});
    const std::vector<std::string> splitLines = Lines(split.out);
    ASSERT_GE(splitLines.size(), 2u) << split.out;
    const std::string shown = splitLines[0].substr(std::string("translation: ").size());
    const std::map<std::string, std::string> places = {
        {"one", "mes_chs/a.txt:5"}, {"two", "mes_chs/b.txt:1"}, {"three", "mes_chs/c.txt:1"}};
    ASSERT_EQ(places.count(shown), 1u) << split.out;
    EXPECT_EQ(splitLines[1], "from: the comparison files, plain entry, " + places.at(shown)) << split.out;
    EXPECT_NE(split.out.find("the game may show either of:\n  mes_chs/a.txt:5: one\n  mes_chs/b.txt:1: two\n"
                             "  mes_chs/c.txt:1: three\n"),
              std::string::npos)
        << split.out;
    const Result missing = Run({"lookup", Dir(), "nowhere", "--after", "00"});
    EXPECT_EQ(missing.code, kExitFindings);
    EXPECT_EQ(missing.out.rfind("no translation", 0), 0u) << missing.out;
}

TEST_F(Qvdict, TodoListsWhatIsStillUntranslated) {
    const std::string sig = Signature(0x42);
    const std::string keys[] = {"\xe3\x81\x82" + sig, "\xe3\x81\x84" + sig, "\xe3\x81\x86" + sig,
                                "\xe3\x81\x88" + sig};
    std::string journal = std::string(kByteOrderMark) + "\r\n; \xe2\x96\xa0" "2026-01-01 00:00:00\xe2\x96\xa0\r\n\r\n";
    for (const std::string& key : keys) journal += Pair(key, "") + "\r\n";
    journal += Pair(keys[0], "") + "\r\n";  // a key journaled twice counts once
    Write(kJournalFileName, journal);
    Write("mes_chs/a.txt", Pair("\xe3\x81\x82", "plain"));
    // A journal moved in before it was filled: the game shows its line empty.
    Write("mes_chs/b.txt", Pair(keys[2], ""));
    Write(kImageFileName, ImageOf({{keys[1], "signed in the image"}}));
    const Result r = Run({"todo", Dir()});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "; text_jp.txt: 4 journaled lines, 2 translated by the current files, 2 still untranslated\r\n"
                     "\r\n" + Pair(keys[2], "") + "\r\n" +
                         std::string(kSourceMark) + "0001" + kSourceMark + keys[3] + "\r\n" + kTranslationMark +
                         "0001" + kTranslationMark + "\r\n\r\n");
}

// A journal as the game writes it: run header, script comments, records.
std::string Journal(const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>& scripts) {
    std::string text = std::string(kByteOrderMark) + "\r\n; \xe2\x96\xa0" "2026-01-01 00:00:00\xe2\x96\xa0\r\n\r\n";
    for (const auto& script : scripts) {
        text += "; " + script.first + "\r\n\r\n";
        for (const auto& record : script.second) text += Pair(record.first, record.second) + "\r\n";
    }
    return text;
}

// A folder the game has journaled nothing in yet has nothing to do, which is no failure.
TEST_F(Qvdict, TodoWithoutAJournalListsNothing) {
    Write("mes_chs/a.txt", Pair("x", "y"));
    const Result r = Run({"todo", Dir()});
    EXPECT_EQ(r.code, kExitClean) << r.err;
    EXPECT_EQ(r.out.rfind(std::string("; ") + kJournalFileName + ": 0 journaled lines, 0 translated by the current "
                                                                  "files, 0 still untranslated\r\n", 0),
              0u)
        << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists(dir_ / kJournalFileName));
}

TEST_F(Qvdict, MergeMovesFilledPairsOnce) {
    const std::string sig = Signature(0x42);
    const std::string a = "\xe3\x81\x82" + sig, i = "\xe3\x81\x84" + sig, u = "\xe3\x81\x86" + sig,
                      e = "\xe3\x81\x88" + sig, o = "\xe3\x81\x8a" + sig;
    const std::string first = Journal({{"SCENE01", {{a, "A"}, {i, ""}}}, {"SCENE02", {{u, "U"}, {e, "E"}}}});
    const std::string second = Journal({{"SCENE02", {{u, "other U"}, {o, "O"}}}});
    Write(kJournalFileName, first);
    Write("player2.txt", second);
    Write("mes_chs/a.txt", Pair(e, "already"));
    const std::string target = std::string(kComparisonFolder) + "/merged.txt";
    Write(target, "; kept as it was\r\n" + Pair("old", "pair"));
    const std::vector<std::string> args = {"merge", (dir_ / kJournalFileName).string(), (dir_ / "player2.txt").string(),
                                           "--into", (dir_ / target).string()};
    const Result r = Run(args);
    EXPECT_EQ(r.code, kExitClean) << r.err;
    const std::string merged = "; kept as it was\r\n" + Pair("old", "pair") + "; SCENE01\r\n\r\n" + Pair(a, "A") +
                               "\r\n; SCENE02\r\n\r\n" +
                               Pair(u, "U").replace(3, 4, "0001").replace(Source(u).size() + 3, 4, "0001") + "\r\n" +
                               Pair(o, "O").replace(3, 4, "0002").replace(Source(o).size() + 3, 4, "0002") + "\r\n";
    EXPECT_EQ(ReadBytes(dir_ / target), merged);
    EXPECT_EQ(r.out, (dir_ / kJournalFileName).string() + ":17: already translated at " +
                         (dir_ / "mes_chs").string() + "/a.txt:1; skipped\n" + (dir_ / "player2.txt").string() +
                         ":6: already translated at " + (dir_ / kJournalFileName).string() + ":14; skipped\n" +
                         "merged 3 pairs into " + (dir_ / target).string() +
                         "; 2 already translated, 1 record without a translation left out\n");

    // Again: nothing new, the same file; the journals were only read.
    const Result again = Run(args);
    EXPECT_EQ(again.code, kExitClean) << again.err;
    EXPECT_EQ(ReadBytes(dir_ / target), merged);
    EXPECT_NE(again.out.find("merged 0 pairs"), std::string::npos) << again.out;
    EXPECT_EQ(ReadBytes(dir_ / kJournalFileName), first);
    EXPECT_EQ(ReadBytes(dir_ / "player2.txt"), second);
    EXPECT_EQ(Names(dir_ / kComparisonFolder), (std::vector<std::string>{"a.txt", "merged.txt"}));

    // What was merged is what the game now shows.
    const Result lookup = Run({"lookup", Dir(), "\xe3\x81\x8a", "--after", "0042"});
    EXPECT_EQ(Lines(lookup.out)[0], "translation: O") << lookup.out;

    const Result refused = Run({"merge", (dir_ / kJournalFileName).string(), "--into", (dir_ / kJournalFileName).string()});
    EXPECT_EQ(refused.code, kExitCannotRun);
    EXPECT_NE(refused.err.find("a journal is never rewritten"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadBytes(dir_ / kJournalFileName), first);
}

TEST_F(Qvdict, MergeIntoANewFile) {
    const std::string key = "\xe3\x81\x82" + Signature(1);
    Write("j.txt", Journal({{"SCENE01", {{key, "A"}}}}));
    const std::string target = (dir_ / "mes_chs" / "new.txt").string();
    EXPECT_EQ(Run({"merge", (dir_ / "j.txt").string(), "--into", target}).code, kExitClean);
    EXPECT_EQ(ReadBytes(target), std::string(kByteOrderMark) + "; SCENE01\r\n\r\n" + Pair(key, "A") + "\r\n");
    EXPECT_EQ(Run({"check", Dir()}).out, "1 file, 1 pair kept, 0 errors, 0 warnings\n");
}

// Stats asks the corpus for the comparison files' entries and loads only the
// image: each key must get the answer the game's own dictionaries give.
TEST_F(Qvdict, JournalLookupAnswersAsTheGamesDictionaries) {
    const std::string sig = Signature(3), other = Signature(4);
    Write("mes_chs/a.txt", Pair("signed" + sig, "S") + Pair("plain", "P") + Pair("empty", "") + Pair("either", "") +
                               Pair("overridden", "") + Pair("emptied", "e") + Pair("twice", "T"));
    Write("mes_chs/b.txt", Pair("either", "E") + Pair("twice", "T2"));
    Write("mes_chs/_o.txt", Pair("overridden", "O") + Pair("emptied", "") + Pair("new", "N"));
    // The image's entries come after both of the comparison files' lookups.
    const std::string image = ImageOf({{"image" + sig, "I"}, {"imageplain", "J"}, {"empty", "x"}, {"plain" + sig, "y"}});
    const struct {
        const char* name;
        std::string bytes;
    } kImages[] = {
        {"in key order", image},
        {"out of key order", ImageOf({{"imageplain", "J"}}) + ImageOf({{"image" + sig, "I"}, {"empty", "x"}}) +
                                 ImageOf({{"plain" + sig, "y"}})},
        // One key twice, its translation empty once: which the game finds is its store's choice.
        {"a key twice", image + ImageOf({{"image" + sig, ""}, {"imageplain", ""}})},
        {"cut short", image + "cut"},
        {"empty", ""},
    };
    for (const auto& variant : kImages) {
        Write(kImageFileName, variant.bytes);
        const Corpus corpus = ReadCorpus(dir_);
        const Dictionaries dics = LoadDictionariesOf(dir_);
        const JournalLookup lookup(corpus, dir_);
        const struct {
            std::string key;
            bool known;  // false: the comparison files leave the choice to the dictionary
        } kCases[] = {
            {"signed" + sig, true},   {"signed" + other, true}, {"plain" + sig, true},     {"plain", true},
            {"empty" + sig, true},    {"overridden" + sig, true}, {"emptied" + sig, true}, {"twice" + sig, true},
            {"new" + sig, true},      {"image" + sig, true},    {"image" + other, true},   {"imageplain" + sig, true},
            {"imageplain", true},     {"nowhere" + sig, true},  {"either" + sig, false},   {"signed", true},
        };
        for (const auto& row : kCases) {
            bool known = true;
            const bool translated = lookup.TranslatedNow(row.key, &known);
            EXPECT_EQ(known, row.known) << variant.name << ": " << row.key;
            if (known) {
                EXPECT_EQ(translated, TranslatedNow(dics, row.key)) << variant.name << ": " << row.key;
            }
        }
        // Asked together, by their bytes or kept as asked (the bytes let go),
        // each key gets the game's answer: from the corpus and the image alone,
        // and with keys the files leave to the dictionary among them.
        std::vector<JournalLookup::AskedKey> asked;
        for (const auto& row : kCases) asked.push_back(lookup.Ask(row.key));
        for (const bool withUnknown : {false, true}) {
            std::vector<std::size_t> rows;
            for (std::size_t i = 0; i < std::size(kCases); ++i) {
                if (withUnknown || kCases[i].known) rows.push_back(i);
            }
            const auto keyAt = [&](std::size_t i) { return std::string_view(kCases[rows[i]].key); };
            const std::vector<char> byBytes = lookup.TranslatedNowEach(rows.size(), keyAt);
            const std::vector<char> byAsked = lookup.TranslatedNowEach(
                rows.size(), [&](std::size_t i) -> const JournalLookup::AskedKey& { return asked[rows[i]]; },
                [&] {
                    std::vector<std::string> keys;
                    for (std::size_t i = 0; i < rows.size(); ++i) keys.emplace_back(keyAt(i));
                    return keys;
                });
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const bool game = TranslatedNow(dics, std::string(keyAt(i)));
                const char* together = withUnknown ? ", together with unknown: " : ", together: ";
                EXPECT_EQ(bool(byBytes[i]), game) << variant.name << together << keyAt(i);
                EXPECT_EQ(bool(byAsked[i]), game) << variant.name << together << "as asked: " << keyAt(i);
            }
        }
    }
}

TEST_F(Qvdict, StatsCountsPerFileAndScript) {
    const std::string sig = Signature(7);
    const std::string a = "\xe3\x81\x82", i = "\xe3\x81\x84", u = "\xe3\x81\x86";
    // a.txt: SCENE01 with a signed and a plain pair, the plain one marked for
    // review, SCENE02 with one plain pair and an empty translation (an error);
    // _o.txt overrides a line of SCENE02.
    Write("mes_chs/a.txt", "; SCENE01\r\n" + Pair(a + sig, "A") + ";review\r\n" + Pair(i, "I") + "; SCENE02\r\n" + Pair(u, "U") +
                               Pair("\xe3\x81\x88", ""));
    Write("mes_chs/_o.txt", "; SCENE02\r\n" + Pair(u, "Uu") + Translation("orphan"));
    // Two entries, then three bytes the game ignores (an error of the image's own).
    Write(kImageFileName, ImageOf({{"\xe3\x81\x8a" + sig, "O"}, {"other", "x"}}) + "cut");
    // Journaled: a, u and "お" (from the image) translated now, "え" empty.
    Write(kJournalFileName, Journal({{"SCENE01", {{a + sig, ""}}},
                                     {"SCENE02", {{u + sig, ""}, {"\xe3\x81\x88" + sig, ""}, {"\xe3\x81\x8a" + sig, ""}}}}));
    const Result r = Run({"stats", Dir(), "--json"});
    EXPECT_EQ(r.code, kExitClean) << r.err;
    EXPECT_EQ(ParsedJson(r.out), nlohmann::json::parse(R"({"files": [
          {"file": "mes_chs/_o.txt", "pairs": 1, "signed": 0, "plain": 1, "overrides": 1, "errors": 1, "warnings": 0},
          {"file": "mes_chs/a.txt", "pairs": 4, "signed": 1, "plain": 3, "overrides": 0, "errors": 1, "warnings": 0}
        ], "scripts": [
          {"script": "SCENE01", "pairs": 2, "signed": 1, "plain": 1, "overrides": 0, "errors": 0, "warnings": 0,
           "journaled": 1, "translated": 1, "missing": 0},
          {"script": "SCENE02", "pairs": 3, "signed": 0, "plain": 3, "overrides": 1, "errors": 2, "warnings": 0,
           "journaled": 3, "translated": 2, "missing": 1}
        ], "total": {"pairs": 5, "signed": 1, "plain": 4, "overrides": 1, "errors": 3, "warnings": 0,
                     "journaled": 4, "translated": 3, "missing": 1},
        "image": {"entries": 2, "errors": 1, "warnings": 0},
        "progress": {"files": [
          {"file": "mes_chs/_o.txt", "lines": {"translated": 1, "review": 0, "flagged": 0, "untranslated": 0},
           "characters": {"translated": 1, "review": 0, "flagged": 0, "untranslated": 0}},
          {"file": "mes_chs/a.txt", "lines": {"translated": 2, "review": 1, "flagged": 0, "untranslated": 1},
           "characters": {"translated": 2, "review": 1, "flagged": 0, "untranslated": 1}}
        ], "scripts": [
          {"script": "SCENE01", "lines": {"translated": 1, "review": 1, "flagged": 0, "untranslated": 0},
           "characters": {"translated": 1, "review": 1, "flagged": 0, "untranslated": 0}},
          {"script": "SCENE02", "lines": {"translated": 2, "review": 0, "flagged": 0, "untranslated": 2},
           "characters": {"translated": 2, "review": 0, "flagged": 0, "untranslated": 2}}
        ], "total": {"lines": {"translated": 3, "review": 1, "flagged": 0, "untranslated": 2},
                     "characters": {"translated": 3, "review": 1, "flagged": 0, "untranslated": 2}}}})"))
        // Progress: え's empty pair and its journaled line are untranslated, in SCENE02; い marked for review.
        << r.out;
    const Result text = Run({"stats", Dir()});
    EXPECT_NE(text.out.find("SCENE02                                   3          0          3          1          2"
                            "          0          3          2          1\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("\nmes_chs.bin: 2 entries, 1 error, 0 warnings\n"), std::string::npos) << text.out;
}

// A source the comparison files give an empty and another translation: which
// one the game shows is its dictionary's choice, asked with the journal's keys
// read again, as stats no longer holds them.
TEST_F(Qvdict, StatsAsksTheDictionaryWhereTheFilesLeaveTheChoice) {
    const std::string sig = Signature(9);
    Write("mes_chs/a.txt", Pair("either", "") + Pair("plain", "P"));
    Write("mes_chs/b.txt", Pair("either", "E"));
    Write(kJournalFileName, Journal({{"SCENE01", {{"either" + sig, ""}, {"plain" + sig, ""}, {"nowhere" + sig, ""}}}}));
    const bool either = TranslatedNow(LoadDictionariesOf(dir_), "either" + sig);
    const Result r = Run({"stats", Dir(), "--json"});
    ASSERT_EQ(r.code, kExitClean) << r.err;
    const nlohmann::json total = ParsedJson(r.out)["total"];
    EXPECT_EQ(total["journaled"], 3) << r.out;
    EXPECT_EQ(total["translated"], 1 + int(either)) << r.out;
}

TEST_F(Qvdict, CommandLineAndBadInput) {
    const std::string missing = (dir_ / "absent").string();
    fs::create_directories(dir_ / "empty");
    const std::string empty = (dir_ / "empty").string();
    Write("mes_chs/a.txt", Pair("line", "x"));
    const struct {
        std::vector<std::string> args;
        int code;
        std::string err;  // a fragment; empty: nothing on stderr
        std::string out;  // a fragment
    } kCases[] = {
        {{}, kExitCannotRun, "usage:", ""},
        {{"--help"}, kExitClean, "", "merge JOURNAL... --into FILE"},
        {{"--help"}, kExitClean, "", "export GAMEDIR -o FILE [--format FORMAT]"},
        {{"help", "merge"}, kExitClean, "", "usage: qvdict merge JOURNAL..."},
        {{"--version"}, kExitClean, "", "qvdict "},
        {{"check", "--help"}, kExitClean, "", "Levels: error ="},
        {{"stats", Dir(), "-h"}, kExitClean, "", "usage: qvdict stats GAMEDIR [--json] [--html FILE]"},
        {{"frobnicate", Dir()}, kExitCannotRun, "qvdict: unknown command frobnicate\n\nusage:", ""},
        {{"check", missing}, kExitCannotRun, "no such folder", ""},
        {{"build", missing}, kExitCannotRun, "no such folder", ""},
        {{"lookup", missing, "x"}, kExitCannotRun, "no such folder", ""},
        {{"todo", missing}, kExitCannotRun, "no such folder", ""},
        {{"stats", missing}, kExitCannotRun, "no such folder", ""},
        {{"check", empty}, kExitCannotRun, "no comparison files", ""},
        {{"build", empty}, kExitCannotRun, "no translations", ""},
        {{"todo", empty}, kExitClean, "", "0 journaled lines"},  // no journal yet: nothing to do
        {{"lookup", empty, "x"}, kExitCannotRun, "no translations", ""},
        {{"lookup", empty, "x", "--after", "0G"}, kExitCannotRun, "--after", ""},
        {{"lookup", empty, "x", "--after", "000"}, kExitCannotRun, "--after", ""},
        {{"lookup", Dir(), std::string(501, 'a')}, kExitCannotRun, "1 to 500 characters", ""},
        {{"lookup", Dir(), "bad\xff"}, kExitCannotRun, "not valid UTF-8", ""},
        {{"check", Dir(), "--yaml"}, kExitCannotRun, "qvdict check: unknown option --yaml; see qvdict check --help", ""},
        {{"check", "--json=yes", Dir()}, kExitCannotRun, "--json takes no value", ""},
        {{"check", Dir(), "--json", "--json"}, kExitCannotRun, "--json given twice", ""},
        {{"build", Dir(), "-o"}, kExitCannotRun, "-o needs FILE", ""},
        {{"check", Dir(), Dir()}, kExitCannotRun, "expected GAMEDIR, got 2 arguments", ""},
        {{"lookup", Dir()}, kExitCannotRun, "expected GAMEDIR TEXT, got 1 argument;", ""},
        {{"merge", "j.txt"}, kExitCannotRun, "--into FILE is needed", ""},
        {{"merge", "--into", "x.txt"}, kExitCannotRun, "expected JOURNAL..., got 0 arguments", ""},
        // Options before, between and after the operands; "--" ends them.
        {{"check", "--json", Dir()}, kExitClean, "", "\"pairs\": 1,"},
        {{"lookup", "--after", "00", Dir(), "line"}, kExitClean, "", "translation: x"},
        {{"lookup", Dir(), "--", "-x"}, kExitFindings, "", "no translation"},
        {{"build", "--output=" + (dir_ / "o.bin").string(), Dir()}, kExitClean, "", "wrote 1 translation, 24 bytes"},
    };
    for (const auto& row : kCases) {
        const Result r = Run(row.args);
        std::string name;
        for (const std::string& arg : row.args) name += arg.substr(0, 20) + " ";
        EXPECT_EQ(r.code, row.code) << name << ": " << r.err;
        if (row.err.empty()) {
            EXPECT_EQ(r.err, "") << name;
        } else {
            EXPECT_NE(r.err.find(row.err), std::string::npos) << name << ": " << r.err;
        }
        EXPECT_NE(r.out.find(row.out), std::string::npos) << name << ": " << r.out;
        if (row.code == kExitCannotRun) {
            EXPECT_TRUE(r.out.empty()) << name << ": " << r.out;
        }
    }
}

}  // namespace
