/*
 * Checks which files a fill reads, in what order, and what the dictionaries answer afterwards. The
 * name rules are tested on plain lists, without a disk. The fixture tests write real files into a
 * scratch folder made the current one, fill the dictionaries from it and look sources up through
 * Find.
 */
#include "dictionary_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "comparison_pairs.h"
#include "scratch_path.h"

namespace {

namespace fs = std::filesystem;
using DicPtr = std::unique_ptr<ISecDic>;

// A negative length from Lookup means no entry and becomes a marker text, so a missing source
// differs from an empty translation. The answer is cut by the returned length, not by a
// terminator.
std::string Find(ISecDic* dic, const std::string& source) {
    char out[2048];
    int32_t n = dic->Lookup(source.data(), int32_t(source.size()), out, sizeof out);
    return n < 0 ? "<missing>" : std::string(out, std::size_t(n));
}

class DictionaryFiles : public ::testing::Test {
protected:
    // The folder is named after the running test and emptied first, so files left by an
    // interrupted run cannot be read. It has to become the current folder because Fill passes an
    // empty gameDir, which makes the paths relative.
    void SetUp() override {
        previous_ = fs::current_path();
        dir_ = ScratchPath("qorvan-loader-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / kComparisonFolder);
        fs::current_path(dir_);
    }
    void TearDown() override {
        // Leaves the folder before deleting it, as Windows does not remove a process's current
        // folder.
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }
    void Write(const std::string& relative, const std::string& bytes) {
        // Binary mode writes the bytes unchanged, and the temporary stream closes at the end of
        // the statement, so the file is complete before Fill opens it.
        std::ofstream(dir_ / relative, std::ios::binary) << bytes;
    }
    void Fill() { FillDictionaries(text_.get(), image_.get(), "", ReadFolder); }

    fs::path previous_, dir_;
    DicPtr text_{CreateSecDic()}, image_{CreateSecDic()};
};

// "line one" is added by four files, then replaced by _1.txt and again by _2.txt, whose text
// stays. The pair of _1.txt that equals its source adds no entry and replaces nothing. Replacing
// does not add entries either, so the count is that of the first pass: 2 + 1 + 1 + 1.
TEST_F(DictionaryFiles, OverridesReplaceInNameOrder) {
    Write("mes_chs/a.txt", Pair("line one", "ordinary") + Pair("line two", "ordinary two"));
    Write("mes_chs/b.txt", Pair("line one", "another ordinary"));
    Write("mes_chs/_1.txt", Pair("line one", "first override") + Pair("line two", "line two"));
    Write("mes_chs/_2.txt", Pair("line one", "second override"));
    Write("mes_chs/notes.md", Pair("line three", "not a comparison file"));
    Fill();
    EXPECT_EQ(Find(text_.get(), "line one"), "second override") << "the override read last wins";
    EXPECT_EQ(Find(text_.get(), "line two"), "ordinary two") << "an override equal to its source";
    EXPECT_EQ(Find(text_.get(), "line three"), "<missing>");
    EXPECT_EQ(text_->GetCount(), 5) << "a.txt 2, b.txt 1, _1.txt 1, _2.txt 1";
    EXPECT_EQ(image_->GetCount(), 0);
}

// What the game reads of a folder's listing, in the order it reads it.
TEST(PassFiles, LongNamesEndingInTxtInNameOrder) {
    // Folders are left out even when their names fit, as old.txt and _dir.txt show, and the
    // trailing space in the last name spoils its ending.
    const std::vector<FolderEntry> listed = {
        {"b.txt", false},   {"notes.txt1", false}, {"A.TXT", false},  {"_2.txt", false},   {"old.txt", true},
        {"_1.TxT", false},  {"x.md", false},       {".txt", false},   {"a.txt.bak", false}, {"txt", false},
        {"_notes.md", false}, {"_dir.txt", true},  {"c.txt ", false},
    };
    EXPECT_EQ(PassFileNames(listed, false), (std::vector<std::string>{".txt", "A.TXT", "_1.TxT", "_2.txt", "b.txt"}));
    EXPECT_EQ(PassFileNames(listed, true), (std::vector<std::string>{"_1.TxT", "_2.txt"}));
    EXPECT_EQ(PassFileNames({}, false), std::vector<std::string>{});
}

TEST(ComparisonFileName, LongNameEndsInTxtInAnyCase) {
    const struct {
        const char* name;
        bool taken;
    } kCases[] = {
        {"a.txt", true},
        {"B.TXT", true},
        {"_fix.TxT", true},
        {".txt", true},
        {"notes.txt.txt", true},
        {"a.txt~", false},       // an editor's backup, short name A~1.TXT
        {"b.txt_old", false},    // short name B~1.TXT
        {"a.txt.bak", false},
        {"a.tx", false},
        {"atxt", false},
        {"txt", false},
        {"", false},
        {"a.tÃt", false},  // no case folding past ASCII
    };
    // "atxt" has the four bytes the length check asks for and fails on the dot, while "txt" and
    // the empty name are already too short.
    for (const auto& c : kCases) EXPECT_EQ(IsComparisonFileName(c.name), c.taken) << '"' << c.name << '"';
}

// The count of 1 shows that neither the backup nor the old override was added, and the answer for
// "line one" that the latter did not replace either. The folder named like a comparison file adds
// nothing.
TEST_F(DictionaryFiles, OnlyLongNamesEndingInTxtAreRead) {
    Write("mes_chs/a.TXT", Pair("line one", "upper-case ending"));
    Write("mes_chs/a.txt~", Pair("line two", "from a backup"));
    Write("mes_chs/_fix.txt_old", Pair("line one", "from an old override"));
    fs::create_directories(dir_ / "mes_chs/folder.txt");
    Fill();
    EXPECT_EQ(Find(text_.get(), "line one"), "upper-case ending");
    EXPECT_EQ(Find(text_.get(), "line two"), "<missing>");
    EXPECT_EQ(text_->GetCount(), 1);
}

// Each file is read by its own ReadComparisonStream call, so the source left open in a.txt does
// not pair with the translation that starts b.txt. The one entry counted is "kept".
TEST_F(DictionaryFiles, SourcePendingAtTheEndOfAFileEndsThere) {
    Write("mes_chs/a.txt", Source("pending source"));
    Write("mes_chs/b.txt", Translation("orphan translation") + Pair("kept", "yes"));
    Fill();
    EXPECT_EQ(Find(text_.get(), "pending source"), "<missing>");
    EXPECT_EQ(text_->GetCount(), 1);
}

TEST_F(DictionaryFiles, ImageFile) {
    const std::string image = ImageOf({{"shipped", "from the image"}});

    const struct {
        const char* name;
        bool present;
        std::string bytes;
        // Records expected after the load: the 30 bytes appended in the last case do not form a
        // second record.
        int32_t count;
    } kCases[] = {
        {"no image", false, "", 0},
        {"empty image", true, "", 0},
        {"one record", true, image, 1},
        {"one record and a partial one", true, image + image.substr(0, 30), 1},
    };
    for (const auto& c : kCases) {
        // The cases share one dictionary and FillDictionaries needs it empty; the reset makes each
        // count come from that case's file alone.
        image_->Reset();
        fs::remove(kImageFileName);
        if (c.present) Write(kImageFileName, c.bytes);
        Fill();
        EXPECT_EQ(image_->GetCount(), c.count) << c.name;
        if (c.count > 0) {
            EXPECT_EQ(Find(image_.get(), "shipped"), "from the image") << c.name;
        }
    }
}

// With both null the call returns before it lists the folder; with only the image dictionary null,
// the text files are still read.
TEST_F(DictionaryFiles, AbsentDictionariesAreSkipped) {
    Write("mes_chs/a.txt", Pair("line", "translation"));
    FillDictionaries(nullptr, nullptr, "", ReadFolder);
    FillDictionaries(text_.get(), nullptr, "", ReadFolder);
    EXPECT_EQ(Find(text_.get(), "line"), "translation");
}

}  // namespace
