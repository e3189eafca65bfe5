/*
 * Runs the qvdict commands in-process on small game folders and compares exit codes, output and
 * written files with fixed expectations. The fixture gives each test its own temporary folder, the
 * helpers at the top compose comparison-file lines byte by byte, and commands go through RunQvdict
 * with string streams in place of the console. The build and lookup tests also call the game's
 * dictionary code directly, so the tool must agree with it and not just with strings written here.
 * Those two change the process's current folder for a while, so tests must not run on several
 * threads of one process.
 */
#include "qvdict.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "comparison_text.h"
#include "context_signature.h"
#include "dictionary_files.h"
#include "journal_core.h"
#include "secdic.h"
#include "translation_lookup.h"

namespace {

namespace fs = std::filesystem;
using DicPtr = std::unique_ptr<ISecDic>;

// The number between the marks is fixed at 0000 because the tests tell lines apart by file and
// line, not by this number. Tests that expect another number spell the line out themselves.
std::string Source(const std::string& text) { return std::string(kSourceMark) + "0000" + kSourceMark + text + "\r\n"; }
std::string Translation(const std::string& text) {
    return std::string(kTranslationMark) + "0000" + kTranslationMark + text + "\r\n";
}
std::string Pair(const std::string& source, const std::string& translation) {
    return Source(source) + Translation(translation);
}

// The signature of a line whose terminating NUL is followed by one byte, then zeros.
std::string Signature(uint8_t afterNul) {
    // The bytes not listed are zero-initialised, which is what lets a short --after value such as
    // 00A1 match Signature(0xA1).
    uint8_t bytes[kSignedBytes] = {0, afterNul};
    char out[kContextSignatureLength + 1];
    FormatContextSignature(bytes, out);
    return out;
}

// Binary mode keeps line ends and NUL bytes as they are, so two images can be compared byte for
// byte. A file that cannot be opened reads as an empty string.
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

// The last line counts whether or not it ends in a newline, and a trailing newline adds no empty
// line. A report of one finding and its summary therefore gives exactly two.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The folder carries the test's name, so different tests do not touch each other's files even when
// they run in separate processes.
class Qvdict : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("qvdict-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was killed leaves its folder behind, and old files there would change the
        // counts and findings.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / kComparisonFolder);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The parent folder must exist already, since opening a stream creates none. Binary mode keeps
    // the CRLF line ends and stray bytes exactly as the test wrote them.
    void Write(const std::string& relative, const std::string& bytes) {
        std::ofstream(dir_ / relative, std::ios::binary) << bytes;
    }
    // For tests that go through several folders' worth of files in one body: without it the files
    // of one row would add findings to the next.
    void Reset() {
        fs::remove_all(dir_);
        fs::create_directories(dir_ / kComparisonFolder);
    }
    // The builds argument keeps its default, as no command run here has to recognise a game
    // executable.
    Result Run(std::vector<std::string> args) {
        std::ostringstream out, err;
        int code = RunQvdict(args, out, err);
        return {code, out.str(), err.str()};
    }
    std::string Dir() const { return dir_.string(); }

    fs::path dir_;
};

// Each row is a whole folder with a single fault in it. Warnings leave the exit code at 0 and
// errors make it 1, so the code column also pins the level of each finding.
TEST_F(Qvdict, EveryCheckFindingFiresOnce) {
    const std::string sig = Signature(0x11);
    // Lower-casing a real signature keeps its length and digits, so the case of the letters is the
    // one thing wrong with it.
    std::string lowerSig = Signature(0xAB);
    std::transform(lowerSig.begin(), lowerSig.end(), lowerSig.begin(), [](char c) { return char(std::tolower(c)); });
    // Columns in the expected texts count characters from 1, each mark as one. In the invalid
    // UTF-8 row the two marks and 0000 fill columns 1 to 6 and "bad" 7 to 9, so the stray byte is
    // at column 10. Lengths count bytes and include what surrounds the text: 1600 letters make a
    // line of 1612.
    const struct {
        const char* name;
        std::map<std::string, std::string> files;
        std::string expected;  // the start of the one finding
        std::string fragment;
        int code;
    } kCases[] = {
        {"conflict", {{"a.txt", Pair("line", "one")}, {"b.txt", Pair("line", "two")}},
         "mes_chs/b.txt:1: warning: ", "same source as mes_chs/a.txt:1", 0},
        {"override replacing nothing", {{"a.txt", Pair("line", "one")}, {"_o.txt", Pair("other", "two")}},
         "mes_chs/_o.txt:1: warning: ", "override replaces nothing", 0},
        {"translation equals source", {{"a.txt", Pair("line", "line")}}, "mes_chs/a.txt:2: warning: ",
         "translation equals the source;", 0},
        {"translation equals text part", {{"a.txt", Pair("line" + sig, "line")}}, "mes_chs/a.txt:2: warning: ",
         "before its signature", 0},
        {"signature only", {{"a.txt", Pair(sig, "x")}}, "mes_chs/a.txt:2: error: ", "only a signature", 1},
        {"translation without source", {{"a.txt", Translation("orphan")}}, "mes_chs/a.txt:1: error: ",
         "without a source", 1},
        {"source overwritten", {{"a.txt", Source("first") + Pair("second", "x")}}, "mes_chs/a.txt:2: error: ",
         "the earlier one is forgotten", 1},
        {"short translation", {{"a.txt", Source("line") + kTranslationMark + "0000\t\t\t\r\n"}},
         "mes_chs/a.txt:2: error: ", "the pair is lost", 1},
        {"split line", {{"a.txt", Pair(std::string(1600, 'a'), "x")}}, "mes_chs/a.txt:1: error: ",
         "line of 1612 bytes", 1},
        {"invalid UTF-8", {{"a.txt", Pair("line", "bad\xff")}}, "mes_chs/a.txt:2: error: ",
         "column 10: not valid UTF-8", 1},
        {"NUL byte", {{"a.txt", Pair("line", std::string("tr\0rest", 7))}}, "mes_chs/a.txt:2: error: ",
         "NUL byte", 1},
        {"outside code page 936", {{"a.txt", Pair("line", "a\xea\xb0\x80")}}, "mes_chs/a.txt:2: error: ",
         "column 8: U+AC00 is not in code page 936", 1},
        {"empty translation", {{"a.txt", Pair("line", "")}}, "mes_chs/a.txt:2: error: ", "empty line", 1},
        {"too long", {{"a.txt", Pair("line", std::string(600, 'a'))}}, "mes_chs/a.txt:2: error: ",
         "600 UTF-16 units, 600 GBK bytes", 1},
        {"malformed signature", {{"a.txt", Pair("line" + lowerSig, "x")}}, "mes_chs/a.txt:2: error: ",
         "64 upper-case hexadecimal digits", 1},
    };
    for (const auto& row : kCases) {
        Reset();
        for (const auto& file : row.files) Write(std::string(kComparisonFolder) + "/" + file.first, file.second);
        const Result r = Run({"check", Dir()});
        const std::vector<std::string> lines = Lines(r.out);
        // One finding and the summary line: a second finding caused by the same fault would fail
        // here. The assertion also guards lines[0] below, and since it leaves the test, later rows
        // are not tried after it fails.
        ASSERT_EQ(lines.size(), 2u) << row.name << ":\n" << r.out << r.err;
        // rfind with position 0 can match only at the start, so this tests a prefix without
        // searching the rest of the line.
        EXPECT_EQ(lines[0].rfind(row.expected, 0), 0u) << row.name << ": " << lines[0];
        EXPECT_NE(lines[0].find(row.fragment), std::string::npos) << row.name << ": " << lines[0];
        EXPECT_EQ(r.code, row.code) << row.name;
    }
}

// Gathers the cases that come close to a finding but must not give one. The count is 3 pairs in
// a.txt, 3 in b.txt, 2 in c.txt and 1 in _fix.txt, which makes 9 in 4 files.
TEST_F(Qvdict, CleanFolderHasNoFindings) {
    // A byte order mark before the opening comment, both U+00B7 and U+30FB as translations, and a
    // plain and a signed entry for the same text are all accepted. The last two are different
    // keys, so they do not conflict.
    Write("mes_chs/a.txt", std::string(kByteOrderMark) + "; opening\r\n" + Pair("line", "\xe4\xbd\xa0\xc2\xb7") +
                               Pair("dot", "\xe3\x83\xbb") + Pair("line" + Signature(1), "signed"));
    // The longest source a piece holds whole; its line end arrives as a piece of its own.
    Write("mes_chs/b.txt", Pair("same", "x") + Pair("other", "y") + Pair(std::string(kMaxSourceBytes, 'a'), "long"));
    // "same" repeats the translation of b.txt, which is no conflict. "other" does differ from
    // b.txt, and only the override in _fix.txt keeps that from being reported.
    Write("mes_chs/c.txt", Pair("same", "x") + Pair("other", "z"));
    Write("mes_chs/_fix.txt", Pair("other", "settled"));
    Write("mes_chs/notes.md", Translation("not a comparison file"));
    // A folder whose name ends in .txt must be left out of the file count, like the .md file above
    // it.
    fs::create_directories(dir_ / "mes_chs" / "old.txt");
    const Result r = Run({"check", Dir()});
    EXPECT_EQ(r.out, "4 files, 9 pairs kept, 0 errors, 0 warnings\n");
    EXPECT_EQ(r.code, 0);

    const Result json = Run({"check", Dir(), "--json"});
    EXPECT_EQ(json.out,
              "{\"findings\": [\n], \"summary\": {\"files\": 4, \"pairs\": 9, \"errors\": 0, \"warnings\": 0}}\n");
}

TEST_F(Qvdict, JsonFindings) {
    Write("mes_chs/a.txt", Translation("orphan") + Pair("line", "line"));
    const Result r = Run({"check", Dir(), "--json"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out,
              "{\"findings\": [\n"
              "  {\"file\": \"mes_chs/a.txt\", \"line\": 1, \"level\": \"error\", \"message\": \"translation line "
              "without a source line before it; the game ignores it\"},\n"
              "  {\"file\": \"mes_chs/a.txt\", \"line\": 3, \"level\": \"warning\", \"message\": \"translation "
              "equals the source; the game drops the pair\"}\n"
              "], \"summary\": {\"files\": 1, \"pairs\": 0, \"errors\": 1, \"warnings\": 1}}\n");
}

TEST_F(Qvdict, BinaryFileIsReportedNotFatal) {
    std::string bytes;
    // 131 is odd, so any 256 bytes in a row hold every byte value once, NUL and both line-end
    // characters included. The content is the same on each run.
    for (int i = 0; i < 5000; ++i) bytes += char((i * 131 + 7) % 256);
    Write("mes_chs/blob.txt", bytes);
    const Result r = Run({"check", Dir()});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("mes_chs/blob.txt:1: error: "), std::string::npos) << r.out;
}

TEST_F(Qvdict, UnreadableFileIsReportedAndSkipped) {
    Write("mes_chs/a.txt", Pair("line", "x"));
    std::error_code error;
    // A link to a missing target is listed in the folder but cannot be opened, which gives an
    // unreadable file without changing permissions. Systems that refuse to create links skip the
    // test.
    fs::create_symlink(dir_ / "nowhere", dir_ / "mes_chs" / "b.txt", error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    const Result r = Run({"check", Dir()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "mes_chs/b.txt:0: error: cannot read the file; the game skips it\n"
                     "2 files, 1 pairs kept, 1 errors, 0 warnings\n");
}

// What the game loads and exports: FillDictionaries and SaveImage, from inside the folder.
std::string GameExport(const fs::path& dir) {
    // The comparison folder is named by a relative path, so the current folder has to be the
    // game's while the files are listed and read.
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    DicPtr dic(CreateSecDic());
    // No image dictionary is passed, so the export holds only what the comparison files give. The
    // callback is asked for either the override files or all of them, and the full list includes
    // the overrides too.
    FillDictionaries(dic.get(), nullptr, [](bool overridesOnly) {
        std::vector<std::string> paths;
        for (const auto& entry : fs::directory_iterator(kComparisonFolder)) {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() != ".txt" || (overridesOnly && name[0] != kOverridePrefix)) continue;
            paths.push_back(entry.path().string());
        }
        // Directory iteration has no defined order, and the order of files can decide which
        // translation of a repeated source is used.
        std::sort(paths.begin(), paths.end());
        return paths;
    });
    // The first call, without a buffer, returns the size needed and the second one fills it.
    std::string image(std::size_t(dic->SaveImage(nullptr, 0)), '\0');
    dic->SaveImage(&image[0], int32_t(image.size()));
    fs::current_path(previous);
    return image;
}

// The files hold a source repeated across files, a pair equal to its source, a signed key and two
// overrides of one line. Comparing whole images tests how each is resolved without stating the
// rules again here.
TEST_F(Qvdict, BuildEqualsTheGamesExport) {
    Write("mes_chs/a.txt", Pair("one", "first") + Pair("two", "second") + Pair("three", "three"));
    Write("mes_chs/b.txt", Pair("one", "again") + Pair("four" + Signature(2), "signed"));
    Write("mes_chs/_1.txt", Pair("two", "override"));
    Write("mes_chs/_2.txt", Pair("two", "later override"));
    const std::string expected = GameExport(dir_);
    // Without this, two empty results would count as equal.
    ASSERT_FALSE(expected.empty());

    const Result r = Run({"build", Dir()});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadBytes(dir_ / kExportFileName), expected);
    const fs::path other = dir_ / "other.bin";
    EXPECT_EQ(Run({"build", Dir(), "-o", other.string()}).code, 0);
    EXPECT_EQ(ReadBytes(other), expected);
    // No temporary file may stay beside the export, neither under the default name nor under one
    // given with -o.
    EXPECT_FALSE(fs::exists(dir_ / (std::string(kExportFileName) + ".tmp")));
    EXPECT_FALSE(fs::exists(dir_ / "other.bin.tmp"));
}

TEST_F(Qvdict, BuildWithoutTranslationsWritesNothing) {
    // A pair equal to its source is dropped, so the file is read but leaves nothing to export. The
    // command must then fail and not leave an empty image for the game to load.
    Write("mes_chs/a.txt", Pair("same", "same"));
    const Result r = Run({"build", Dir()});
    EXPECT_EQ(r.code, kExitCannotRun);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("no translations"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / kExportFileName));
}

// Makes the image straight from the given pairs, without comparison files, so a test can put
// entries there that the text files lack.
void WriteImage(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& pairs) {
    DicPtr dic(CreateSecDic());
    for (const auto& p : pairs) {
        dic->Add(p.first.data(), int32_t(p.first.size()), p.second.data(), int32_t(p.second.size()));
    }
    std::string image(std::size_t(dic->SaveImage(nullptr, 0)), '\0');
    dic->SaveImage(&image[0], int32_t(image.size()));
    std::ofstream(path, std::ios::binary) << image;
}

// The order is text signed, text plain, image signed, image plain. The second row shows the step
// easiest to get wrong: with hexB the image has an exact signed entry for "both", yet the plain
// text entry wins.
TEST_F(Qvdict, LookupFollowsTheGamesOrder) {
    const std::string sigA = Signature(0xA1), sigB = Signature(0xB2);
    Write("mes_chs/a.txt", Pair("both", "text plain") + Pair("both" + sigA, "text signed") +
                               Pair("split", "one") + Pair("fixed", "ordinary"));
    Write("mes_chs/b.txt", Pair("split", "two"));
    Write("mes_chs/_o.txt", Pair("fixed", "override"));
    WriteImage(dir_ / kImageFileName, {{"both" + sigB, "image signed both"},
                                       {"img", "image plain"},
                                       {"img" + sigA, "image signed"}});
    // These are the bytes that follow the text, its NUL first. 00A1 gives the same signature as
    // sigA, the remaining bytes counting as zero.
    const std::string hexA = "00A1", hexB = "00B2";
    const struct {
        const char* text;
        const std::string* after;
        std::string translation;
        std::string from;
    } kCases[] = {
        {"both", &hexA, "text signed", "from: TextDic, signed entry, mes_chs/a.txt:3"},
        {"both", &hexB, "text plain", "from: TextDic, plain entry, mes_chs/a.txt:1"},
        {"both", nullptr, "text plain", "from: TextDic, plain entry, mes_chs/a.txt:1"},
        {"img", &hexA, "image signed", "from: ImageDic (mes_chs.bin), signed entry"},
        {"img", &hexB, "image plain", "from: ImageDic (mes_chs.bin), plain entry"},
        {"fixed", nullptr, "override", "from: TextDic, plain entry, mes_chs/_o.txt:1 (override)"},
    };
    DicPtr text(CreateSecDic()), image(CreateSecDic());
    {
        // Both the paths in the callback and the image file are found relative to the game's
        // folder.
        const fs::path previous = fs::current_path();
        fs::current_path(dir_);
        FillDictionaries(text.get(), image.get(), [](bool overridesOnly) {
            return overridesOnly ? std::vector<std::string>{"mes_chs/_o.txt"}
                                 : std::vector<std::string>{"mes_chs/_o.txt", "mes_chs/a.txt", "mes_chs/b.txt"};
        });
        fs::current_path(previous);
    }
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
            // The signature is written directly behind the text, and the lookup puts the
            // translation into the same buffer over the key. A negative result would mean that no
            // entry matched.
            char key[kKeyBufferBytes];
            const auto plainLen = int32_t(std::strlen(row.text));
            std::memcpy(key, row.text, std::size_t(plainLen));
            FormatContextSignature(bytes, key + plainLen);
            const int32_t n = LookupInOrder(text.get(), image.get(), key, plainLen);
            ASSERT_GE(n, 0) << row.text;
            EXPECT_EQ(std::string(key, std::size_t(n)), row.translation) << row.text;
        }
    }

    const Result split = Run({"lookup", Dir(), "split"});
    EXPECT_NE(split.out.find("the game may show either of:\n  mes_chs/a.txt:5: one\n  mes_chs/b.txt:1: two\n"),
              std::string::npos)
        << split.out;
    const Result missing = Run({"lookup", Dir(), "nowhere", "--after", "00"});
    EXPECT_EQ(missing.code, kExitFindings);
    EXPECT_EQ(missing.out.rfind("no translation", 0), 0u) << missing.out;
}

// Of four journaled keys the first is covered by a plain entry in a text file and the second by a
// signed one in the image. The last two remain, and the output numbers them afresh from 0000.
TEST_F(Qvdict, TodoListsWhatIsStillUntranslated) {
    const std::string sig = Signature(0x42);
    const std::string keys[] = {"\xe3\x81\x82" + sig, "\xe3\x81\x84" + sig, "\xe3\x81\x86" + sig,
                                "\xe3\x81\x88" + sig};
    // The literal is split before the year because a hexadecimal escape takes in every hex digit
    // after it, so the 2 would become part of \xa0.
    std::string journal = std::string(kByteOrderMark) + "\r\n; \xe2\x96\xa0" "2026-01-01 00:00:00\xe2\x96\xa0\r\n\r\n";
    for (const std::string& key : keys) journal += Pair(key, "") + "\r\n";
    journal += Pair(keys[0], "") + "\r\n";  // a key journaled twice counts once
    Write(kJournalFileName, journal);
    Write("mes_chs/a.txt", Pair("\xe3\x81\x82", "plain"));
    WriteImage(dir_ / kImageFileName, {{keys[1], "signed in the image"}});
    const Result r = Run({"todo", Dir()});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "; text_jp.txt: 4 journaled lines, 2 translated by the current files, 2 still untranslated\r\n"
                     "\r\n" + Pair(keys[2], "") + "\r\n" +
                         std::string(kSourceMark) + "0001" + kSourceMark + keys[3] + "\r\n" + kTranslationMark +
                         "0001" + kTranslationMark + "\r\n\r\n");
}

TEST_F(Qvdict, CommandLineAndBadInput) {
    // Two different failures: "absent" does not exist, while "empty" exists but has no comparison
    // folder, journal or image.
    const std::string missing = (dir_ / "absent").string();
    fs::create_directories(dir_ / "empty");
    const std::string empty = (dir_ / "empty").string();
    // An odd number of digits and a digit outside 0 to F are both refused for --after, and the
    // message must name the option. The empty fragment in the --help row matches any text, so only
    // its exit code is tested here.
    const struct {
        std::vector<std::string> args;
        int code;
        std::string err;  // a fragment
    } kCases[] = {
        {{}, kExitCannotRun, "usage:"},
        {{"--help"}, kExitClean, ""},
        {{"frobnicate", Dir()}, kExitCannotRun, "unknown command"},
        {{"check", missing}, kExitCannotRun, "no such folder"},
        {{"build", missing}, kExitCannotRun, "no such folder"},
        {{"lookup", missing, "x"}, kExitCannotRun, "no such folder"},
        {{"todo", missing}, kExitCannotRun, "no such folder"},
        {{"check", empty}, kExitCannotRun, "no comparison files"},
        {{"build", empty}, kExitCannotRun, "no translations"},
        {{"todo", empty}, kExitCannotRun, "cannot read the journal"},
        {{"lookup", empty, "x"}, kExitCannotRun, "no translations"},
        {{"lookup", empty, "x", "--after", "0G"}, kExitCannotRun, "--after"},
        {{"lookup", empty, "x", "--after", "000"}, kExitCannotRun, "--after"},
        {{"check", Dir(), "--yaml"}, kExitCannotRun, "unexpected arguments"},
        {{"build", Dir(), "-o"}, kExitCannotRun, "unexpected arguments"},
    };
    for (const auto& row : kCases) {
        const Result r = Run(row.args);
        std::string name;
        for (const std::string& arg : row.args) name += arg + " ";
        EXPECT_EQ(r.code, row.code) << name << ": " << r.err;
        EXPECT_NE(r.err.find(row.err), std::string::npos) << name << ": " << r.err;
        // A command that cannot run must leave standard output empty, so that a redirected result
        // holds no partial or misleading text.
        if (row.code == kExitCannotRun) {
            EXPECT_TRUE(r.out.empty()) << name << ": " << r.out;
        }
    }
    EXPECT_NE(Run({"--help"}).out.find("check levels"), std::string::npos);
}

}  // namespace
