// Out of memory while the dictionaries reload: whichever one allocation fails,
// the dictionaries lose only what that allocation was for, never answer with a
// translation they were not given, leak nothing, and the next reload is whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "comparison_pairs.h"
#include "dictionary_files.h"
#include "failing_allocator.h"
#include "secdic_test_util.h"
#include "scratch_path.h"

namespace {

namespace fs = std::filesystem;

const std::string kAbsent = kMissing;
const std::string kSigned = "scene line//0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";

struct Entry {
    std::string source, translation;
};

struct ComparisonFile {
    std::string path;
    std::vector<Entry> pairs;
};

// Read in this order: '_' sorts before the letters.
const ComparisonFile kFiles[] = {
    {"mes_chs/_fix.txt", {{"dup", "D override"}, {"override only", "O"}}},
    {"mes_chs/a.txt", {{"alpha", "A"}, {"dup", "D first"}, {kSigned, "S"}}},
    {"mes_chs/b.txt", {{"beta", "B"}, {"dup", "D second"}, {"gamma", "G"}}},
};

const Entry kImagePairs[] = {{"shipped one", "image one"}, {"shipped two", "image two"}, {"shipped three", "image three"}};

bool IsOverride(const ComparisonFile& file) {
    return fs::path(file.path).filename().string()[0] == kOverridePrefix;
}

std::string FileText(const ComparisonFile& file) {
    std::string text;
    for (const Entry& p : file.pairs) {
        text += Pair(p.source, p.translation);
    }
    return text;
}

// The records a dictionary holds, in an order that does not depend on how
// entries with equal keys happened to sort.
std::vector<std::string> RecordSet(ISecDic* dic) {
    std::vector<std::string> records = ImageRecords(SavedImage(dic));
    std::sort(records.begin(), records.end());
    return records;
}

void Reload(ISecDic* text, ISecDic* image) {
    text->Reset();
    image->Reset();
    FillDictionaries(text, image, "", ReadFolder);
}

// One state TextDic may be left in: its entries and the records they make.
struct TextState {
    std::string name;
    std::vector<Entry> entries;
    std::vector<std::string> records;
};

// What TextDic holds when one Add (numbered over all files in reading order)
// or one Replace (numbered over the override files) did not happen; -1: none
// skipped. Every *.txt is added, override files too; the overrides then replace.
TextState Expected(int skipAdd, int skipReplace) {
    TextState state;
    int add = 0, replace = 0;
    for (const ComparisonFile& file : kFiles) {
        for (const Entry& p : file.pairs) {
            if (add++ == skipAdd) state.name = "Add of " + p.source + " -> " + p.translation + " failed";
            else state.entries.push_back(p);
        }
    }
    for (const ComparisonFile& file : kFiles) {
        if (!IsOverride(file)) continue;
        for (const Entry& p : file.pairs) {
            if (replace++ == skipReplace) {
                state.name = "Replace of " + p.source + " failed";
                continue;
            }
            for (Entry& e : state.entries) {
                if (e.source == p.source) e.translation = p.translation;
            }
        }
    }
    if (state.name.empty()) state.name = "whole";
    DicPtr dic(CreateSecDic());
    for (const Entry& e : state.entries) {
        dic->Add(e.source.data(), int32_t(e.source.size()), e.translation.data(), int32_t(e.translation.size()));
    }
    state.records = RecordSet(dic.get());
    return state;
}

class DictionaryAllocFailure : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        dir_ = ScratchPath("qorvan-loader-alloc-failure");
        fs::remove_all(dir_);
        fs::create_directories(dir_ / kComparisonFolder);
        fs::current_path(dir_);

        DicPtr shipped(CreateSecDic());
        for (const Entry& p : kImagePairs) {
            shipped->Add(p.source.data(), int32_t(p.source.size()), p.translation.data(),
                         int32_t(p.translation.size()));
        }
        Write(kImageFileName, SavedImage(shipped.get()));
        for (const ComparisonFile& file : kFiles) Write(file.path, FileText(file));
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }
    void Write(const std::string& relative, const std::string& bytes) {
        std::ofstream(dir_ / relative, std::ios::binary) << bytes;
    }

    fs::path previous_, dir_;
};

TEST_F(DictionaryAllocFailure, EveryAllocationOfAReload) {
    // Every state one failure may leave TextDic in; the first is the whole one.
    std::vector<TextState> states = {Expected(-1, -1)};
    int adds = 0, replaces = 0;
    for (const ComparisonFile& file : kFiles) {
        adds += int(file.pairs.size());
        if (IsOverride(file)) replaces += int(file.pairs.size());
    }
    for (int k = 0; k < adds; ++k) states.push_back(Expected(k, -1));
    for (int j = 0; j < replaces; ++j) states.push_back(Expected(-1, j));
    std::vector<bool> met(states.size(), false);

    FailingAllocator allocator;
    const long liveBefore = allocator.LiveBlocks();
    DicPtr text(CreateSecDic()), image(CreateSecDic());
    ASSERT_TRUE(text && image);
    FillDictionaries(text.get(), image.get(), "", ReadFolder);
    ASSERT_EQ(RecordSet(text.get()), states[0].records) << "the first fill";
    for (const Entry& p : kImagePairs) ASSERT_EQ(Find(image.get(), p.source), p.translation);
    const std::string textImage = SavedImage(text.get());
    const std::string imageImage = SavedImage(image.get());
    long liveFilled = allocator.LiveBlocks();
    bool imageGoneMet = false;

    long n = 1;
    for (;; ++n) {
        allocator.Arm(n);
        Reload(text.get(), image.get());
        long made = allocator.AllocationsSinceArm();
        allocator.Disarm();
        if (made < n) break;
        const std::string at = "allocation " + std::to_string(n) + " failed: ";

        // The image is taken whole or not at all, and only when TextDic is whole.
        const std::string imageNow = SavedImage(image.get());
        const bool imageGone = image->GetCount() == 0;
        EXPECT_TRUE(imageGone || imageNow == imageImage) << at << "ImageDic holds " << image->GetCount();
        for (const Entry& p : kImagePairs) {
            EXPECT_EQ(Find(image.get(), p.source), imageGone ? kAbsent : p.translation) << at << p.source;
        }
        imageGoneMet = imageGoneMet || imageGone;

        // TextDic lacks at most the one pair whose Add or Replace failed.
        const std::vector<std::string> records = RecordSet(text.get());
        const TextState* state = nullptr;
        for (std::size_t i = 0; i < states.size(); ++i) {
            if (records != states[i].records || (imageGone && i != 0)) continue;
            met[i] = true;
            if (state == nullptr) state = &states[i];
        }
        if (state == nullptr) {
            ADD_FAILURE() << at << "TextDic holds " << records.size() << " records, in none of the expected states"
                          << (imageGone ? " (with the image gone)" : "");
        } else {
            for (const ComparisonFile& file : kFiles) {
                for (const Entry& p : file.pairs) {
                    std::vector<std::string> held;
                    for (const Entry& e : state->entries) {
                        if (e.source == p.source) held.push_back(e.translation);
                    }
                    std::string got = Find(text.get(), p.source);
                    bool given = held.empty() ? got == kAbsent : std::count(held.begin(), held.end(), got) > 0;
                    EXPECT_TRUE(given) << at << state->name << ", yet " << p.source << " answers " << got;
                }
            }
        }

        // A reload without failure is the first fill again, and holds no more blocks.
        Reload(text.get(), image.get());
        EXPECT_EQ(SavedImage(text.get()), textImage) << at << "TextDic after a clean reload";
        EXPECT_EQ(SavedImage(image.get()), imageImage) << at << "ImageDic after a clean reload";
        EXPECT_EQ(allocator.LiveBlocks(), liveFilled) << at << "blocks held after a clean reload";
        liveFilled = allocator.LiveBlocks();  // a leak is reported at the failure that made it, once
    }
    std::printf("reloading the dictionaries met %ld failure points\n", n - 1);

    // Each pair and the image was served by an allocation that the loop failed.
    EXPECT_TRUE(imageGoneMet) << "no failure lost the image";
    for (std::size_t i = 1; i < states.size(); ++i) {
        bool differs = states[i].records != states[0].records;
        EXPECT_TRUE(met[i] || !differs) << "no failure left TextDic as after: " << states[i].name;
    }

    text.reset();
    image.reset();
    EXPECT_EQ(allocator.LiveBlocks(), liveBefore) << "blocks held after both dictionaries are gone";
}

}  // namespace
