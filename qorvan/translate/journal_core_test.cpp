/*
 * Checks the set of remembered keys and the journal that relies on it, the first also under
 * failing allocations, the second byte by byte against files on disk. The journal tests work in a
 * scratch folder: they may seed a file, call JournalOpen, send keys through JournalWrite and
 * compare the file or its growth with bytes built from the constants and Record. The script name
 * and the plan of failing appends reach the journal through plain function pointers, so they sit
 * in globals that a test sets before it writes. JournalOpen must come first, as a journal without
 * a key set ignores every write.
 */
#include "journal_core.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "comparison_marks.h"
#include "failing_allocator.h"
#include "scratch_path.h"

namespace {

namespace fs = std::filesystem;

// Each is 66 bytes long, as a context signature is, so a key needs 4 bytes of text in front to
// reach kJournalMinKeyBytes. Two different signatures put one text at two places in the script.
const std::string kSigA = "//00" + std::string(62, 'A');
const std::string kSigB = "//00" + std::string(62, 'B');
const std::string kAi = "\xE3\x81\x82\xE3\x81\x84";  // あい
const std::string kBom = "\xEF\xBB\xBF";
// Month, day and time have one digit each, so kHeader also pins the zero padding: month 1 must
// appear as 01.
const JournalTime kNow = {2026, 1, 2, 3, 4, 5};
// The literal is split before the year because a hex escape takes in every hex digit that follows
// it; joined, the 2 of 2026 would become part of the escape.
const std::string kHeader = "\r\n; \xE2\x96\xA0" "2026-01-02 03:04:05\xE2\x96\xA0\r\n\r\n";

// Spells out a record with an empty translation without calling the journal's own formatting, so a
// change of layout there shows as a difference. Number 12 gives 0012 in both pairs of marks.
std::string Record(int number, const std::string& key) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", number);
    return std::string(kSourceMark) + digits + kSourceMark + key + "\r\n" + kTranslationMark + digits + kTranslationMark + "\r\n\r\n";
}

const char* g_scriptName = nullptr;
// Takes the place of CurrentScriptName. A null global means the name is not known; a longer name
// is cut to 15 characters, since the size given to snprintf counts the NUL.
const char* TestScriptName(char* name) {
    if (g_scriptName == nullptr) return nullptr;
    std::snprintf(name, kScriptNameChars + 1, "%s", g_scriptName);
    return name;
}

class JournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the folder's, so tests of this fixture do not find each
        // other's journals.
        dir_ = ScratchPath("qorvan-journal-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A file left by an earlier run would be primed and appended to, which would change both
        // the key counts and the expected bytes.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = (dir_ / "text_jp.txt").string();
        g_scriptName = nullptr;
    }
    void TearDown() override {
        // Closed before the folder goes, because an open file can keep Windows from removing it.
        // JournalClose accepts a journal that never opened.
        JournalClose(&journal_);
        fs::remove_all(dir_);
    }
    void Write(const std::string& key) { JournalWrite(&journal_, key.data(), int32_t(key.size()), TestScriptName); }
    // Read while the journal is open: whatever it wrote must be in the file.
    std::string Contents() {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void Seed(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }

    fs::path dir_;
    std::string path_;
    JournalState journal_ = {};
};

// Keys of one length alike in all but a few bytes near their start, where a
// hash of sampled bytes would not look: number i spelled in base 64 over bytes
// 1 to 4. Line ends, NULs and tabs never occur, so each stands whole on a
// journal line.
std::string AlikeKey(int i) {
    // 64 digits over four bytes number 64^4 keys apart, lowest digit first: 65 puts B at bytes 1
    // and 2 and A at bytes 3 and 4. Byte 0 keeps its value above 0x7F, so JournalWrite does not
    // drop the key as pure ASCII.
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-";
    std::string key = kAi + std::string(120, 'x') + kSigA;
    for (int at = 1; at <= 4; ++at, i /= 64) key[std::size_t(at)] = kDigits[i % 64];
    return key;
}

// Enough to double the table five times, from 1024 slots to 32768: 16384 slots take only 12288
// keys before they count as three quarters full.
constexpr int kAlikeKeys = 20000;

// Every byte tells keys apart, however alike the rest is; with a sampled hash
// all of these would share one hash value and the set would take quadratic
// time to fill.
TEST(SeenKeySet, KeysAlikeButForAFewBytesStayDistinct) {
    SeenKeySetPtr set = SeenKeySet::Create();
    ASSERT_NE(set, nullptr);
    for (int i = 0; i < kAlikeKeys; ++i) {
        const std::string key = AlikeKey(i);
        ASSERT_TRUE(set->Insert(key.data(), key.size())) << "key " << i;
    }
    EXPECT_EQ(set->Count(), kAlikeKeys);
    for (int i = 0; i < kAlikeKeys; ++i) {
        const std::string key = AlikeKey(i);
        ASSERT_TRUE(set->Contains(key.data(), key.size())) << "key " << i;
        // A second Insert must find the stored key and leave the count alone, even after the table
        // has been rebuilt several times.
        ASSERT_FALSE(set->Insert(key.data(), key.size())) << "key " << i << " again";
    }
    const std::string present = AlikeKey(kAlikeKeys - 1);
    const struct {
        const char* name;
        std::string key;
    } kAbsent[] = {
        {"the next number", AlikeKey(kAlikeKeys)},
        {"the last byte changed", present.substr(0, present.size() - 1) + "C"},
        {"one byte shorter", present.substr(0, present.size() - 1)},
        {"one byte longer", present + "A"},
    };
    // The near misses differ from a stored key in one byte or in length only, so the set must
    // compare both, whatever the hashes do.
    for (const auto& c : kAbsent) EXPECT_FALSE(set->Contains(c.key.data(), c.key.size())) << c.name;
    EXPECT_EQ(set->Count(), kAlikeKeys);
}

// Whichever one allocation fails, Create gives no set, or the set forgets at
// most the one key that allocation was for; nothing leaks. The keys fill three
// blocks and grow the table twice.
TEST(SeenKeySet, EveryAllocationFailing) {
    const int kKeys = 2000;
    auto keyOf = [](int i) { return "key " + std::to_string(i) + std::string(70, 'k'); };
    FailingAllocator allocator;
    long n = 1;
    for (;; ++n) {
        // Each round makes a later allocation fail, the n-th since this call, and fills a new set
        // from nothing.
        allocator.Arm(n);
        SeenKeySetPtr set = SeenKeySet::Create();
        for (int i = 0; set != nullptr && i < kKeys; ++i) {
            const std::string key = keyOf(i);
            // Insert returns true for a new key even when it could not be stored; false would mean
            // that the key was already there.
            ASSERT_TRUE(set->Insert(key.data(), key.size())) << "allocation " << n << " failed, key " << i;
        }
        const long made = allocator.AllocationsSinceArm();
        allocator.Disarm();
        if (set == nullptr) {
            // Allocation 1 is the set itself and 2 its first table. Create turns either failure
            // into an empty pointer; a later failure leaves a usable set.
            EXPECT_LE(n, 2) << "only the set and its first table stop Create";
        } else {
            int held = 0;
            for (int i = 0; i < kKeys; ++i) held += set->Contains(keyOf(i).data(), keyOf(i).size()) ? 1 : 0;
            EXPECT_EQ(set->Count(), held) << "allocation " << n << " failed";
            // A failed key block or block list loses the key being stored, and the next key tries
            // again. A failed larger table loses none, as the set goes on filling the old one.
            // With made below n nothing failed, so all keys must be held.
            EXPECT_GE(held, made < n ? kKeys : kKeys - 1) << "allocation " << n << " failed";
        }
        set.reset();
        EXPECT_EQ(allocator.LiveBlocks(), 0) << "allocation " << n << " failed";
        // Fewer allocations than n means the failure was never reached: every allocation of a full
        // run has had its turn.
        if (made < n) break;
    }
    EXPECT_GE(n - 1, 7) << "the set, its tables, the block list and the key blocks";
}

TEST(SeenKeySet, ExactBytesAndGrowth) {
    SeenKeySetPtr set = SeenKeySet::Create();
    ASSERT_NE(set, nullptr);
    for (int i = 0; i < 5000; ++i) {
        std::string key = "key " + std::to_string(i);
        ASSERT_TRUE(set->Insert(key.data(), key.size())) << key;
    }
    EXPECT_EQ(set->Count(), 5000);
    EXPECT_FALSE(set->Insert("key 42", 6));
    EXPECT_TRUE(set->Contains("key 4999", 8));
    EXPECT_FALSE(set->Contains("key 42 ", 7)) << "a longer key is another key";
    EXPECT_FALSE(set->Contains("key 5000", 8));
    // An empty key is a key like others: its stored length word takes 4 bytes, and its reference
    // is not 0, the value that marks a free slot.
    EXPECT_TRUE(set->Insert("", 0));
    EXPECT_TRUE(set->Contains("", 0));
}

TEST_F(JournalTest, FileFromNothingIsByteExact) {
    JournalOpen(&journal_, path_.c_str(), kNow);
    g_scriptName = "scene01";
    Write(kAi + kSigA);
    Write(kAi + "!" + kSigA);
    g_scriptName = "scene02";
    Write(kAi + kSigB);
    // The script's name appears once for the two records of scene01, and the numbering runs on
    // across the change to scene02.
    EXPECT_EQ(Contents(), kBom + kHeader + "; scene01\r\n\r\n" + Record(0, kAi + kSigA) + Record(1, kAi + "!" + kSigA) +
                              "; scene02\r\n\r\n" + Record(2, kAi + kSigB));
    EXPECT_EQ(JournalKeyCount(journal_), 3);
}

TEST_F(JournalTest, WhichKeysAreWritten) {
    JournalOpen(&journal_, path_.c_str(), kNow);
    const struct {
        const char* name;
        std::string key;
        bool written;
    } kCases[] = {
        {"one Japanese character (69 bytes)", "\xE3\x81\x82" + kSigA, false},
        {"two Japanese characters", kAi + kSigA, true},
        {"Japanese and ASCII (70 bytes)", "\xE3\x81\x82x" + kSigA, true},
        {"pure ASCII, long", std::string(200, 'a') + kSigA, false},
        {"same text, same place", kAi + kSigA, false},
        {"same text, another place", kAi + kSigB, true},
    };
    // The rows depend on their order: the repeated key is refused only because an earlier row
    // wrote it.
    for (const auto& c : kCases) {
        std::size_t before = Contents().size();
        Write(c.key);
        EXPECT_EQ(Contents().size() != before, c.written) << c.name;
    }
}

TEST_F(JournalTest, CounterWrapsAfter9999) {
    JournalOpen(&journal_, path_.c_str(), kNow);
    journal_.counter = 9999;
    // The counter is printed before it is raised: this record shows 9999, the raise to 10000
    // passes the limit, and the next one shows 0000.
    Write(kAi + kSigA);
    Write(kAi + kSigB);
    EXPECT_EQ(Contents(), kBom + kHeader + Record(9999, kAi + kSigA) + Record(0, kAi + kSigB));
}

TEST_F(JournalTest, ScriptNameCommentsOnChange) {
    JournalOpen(&journal_, path_.c_str(), kNow);
    const struct {
        const char* script;
        const char* comment;
    } kSteps[] = {
        {"first", "; first\r\n\r\n"},
        {"first", ""},
        {"second", "; second\r\n\r\n"},
        {nullptr, ""},  // not known: no comment, the last name stays
        {"second", ""},
        {"first", "; first\r\n\r\n"},
        {"a_very_long_script_name", "; a_very_long_scr\r\n\r\n"},
        {"a_very_long_scrXYZ", ""},  // equal in its first 15 characters
    };
    int i = 0;
    for (const auto& step : kSteps) {
        g_scriptName = step.script;
        std::size_t before = Contents().size();
        // The step number makes every key new, so each step writes a record and only the comment
        // in front of it varies.
        std::string key = kAi + std::to_string(i) + kSigA;
        Write(key);
        EXPECT_EQ(Contents().substr(before), step.comment + Record(i, key)) << "step " << i;
        ++i;
    }
}

TEST_F(JournalTest, PrimingFromAnExistingFile) {
    const std::string bomFirst = kAi + "bom" + kSigA;
    const std::string primed = kAi + "primed" + kSigA;
    // Its line has a two-digit number, yet priming cuts a fixed 10 bytes, so the stored key lacks
    // the first two bytes of this text. It still counts as one key.
    const std::string edited = kAi + "edited by hand";
    const std::string translation = kAi + "translation" + kSigA;
    const std::string tabbed = kAi + "tabs" + kSigA;
    const std::string longKey = kAi + std::string(1200, 'x') + kSigA;
    // Too long for any key; its tail looks like a source line of its own.
    const std::string hidden = kAi + "hidden" + kSigA;
    // The line's 10-byte prefix and 4085 y's fill one fgets read of 4095 bytes exactly, so the
    // next read begins right at the inner mark. Unless priming remembers that it is still inside a
    // cut line, it takes the hidden text for a source line.
    const std::string overlong = std::string(kJournalPrimeLineBytes - 1 - 10, 'y') + kSourceMark + "0004" +
                                 kSourceMark + hidden;
    Seed(kBom + kSourceMark + "0000" + kSourceMark + bomFirst + "\r\n" +  // not primed: behind the BOM
         std::string("; ") + kSourceMark + "0000" + kSourceMark + kAi + "commented" + kSigA + "\r\n" +
         kSourceMark + "0001" + kSourceMark + primed + "\r\n" +
         kTranslationMark + "0001" + kTranslationMark + translation + "\r\n" +
         kSourceMark + "12" + kSourceMark + edited + "\n" +
         kSourceMark + "0002" + kSourceMark + tabbed + "\t\t\r\n" +
         kSourceMark + "0003" + kSourceMark + longKey + "\r\n" +
         kSourceMark + "0004" + kSourceMark + overlong + "\r\n");
    JournalOpen(&journal_, path_.c_str(), kNow);
    // primed, edited (its text starts at byte 10), tabbed and the long line whole.
    EXPECT_EQ(JournalKeyCount(journal_), 4);

    const struct {
        const char* name;
        std::string key;
        bool written;
    } kCases[] = {
        {"primed", primed, false},
        {"trailing tabs removed", tabbed, false},
        {"behind the byte order mark", bomFirst, true},
        {"translation lines add nothing", translation, true},
        {"a 1200-byte record is primed whole", longKey, false},
        {"the tail of a line too long for a key is no line", hidden, true},
    };
    for (const auto& c : kCases) {
        std::size_t before = Contents().size();
        Write(c.key);
        EXPECT_EQ(Contents().size() != before, c.written) << c.name;
    }
    // The search starts at offset 1 to pass over the seeded mark. JournalOpen writes one only into
    // an empty file.
    EXPECT_EQ(Contents().find(kBom, 1), std::string::npos) << "no second byte order mark";
}

TEST_F(JournalTest, PrimesManyAlikeRecords) {
    std::string file = kBom + kHeader;
    // Numbers repeat after 9999 and so cannot tell records apart; priming goes by the key alone.
    for (int i = 0; i < kAlikeKeys; ++i) file += Record(i % 10000, AlikeKey(i));
    Seed(file);
    JournalOpen(&journal_, path_.c_str(), kNow);
    EXPECT_EQ(JournalKeyCount(journal_), kAlikeKeys);
    const struct {
        const char* name;
        std::string key;
        bool written;
    } kCases[] = {
        {"the first record's key", AlikeKey(0), false},
        {"the last record's key", AlikeKey(kAlikeKeys - 1), false},
        {"a key alike but new", AlikeKey(kAlikeKeys), true},
    };
    for (const auto& c : kCases) {
        std::size_t before = Contents().size();
        Write(c.key);
        EXPECT_EQ(Contents().size() != before, c.written) << c.name;
    }
}

TEST_F(JournalTest, ReopeningPrimesFromEverythingWritten) {
    JournalOpen(&journal_, path_.c_str(), kNow);
    Write(kAi + kSigA);
    JournalOpen(&journal_, path_.c_str(), kNow);
    // The reopened journal has a new set, so this one key was read back from the file.
    EXPECT_EQ(JournalKeyCount(journal_), 1);
    Write(kAi + kSigA);
    Write(kAi + kSigB);
    // The second record is number 1 because the counter lives on through a reopening, while the
    // run header is written again.
    EXPECT_EQ(Contents(), kBom + kHeader + Record(0, kAi + kSigA) + kHeader + Record(1, kAi + kSigB));
}

// Two games in one folder, each with the journal open, take turns: every
// record lands whole at the end, in the order they were made.
TEST_F(JournalTest, TwoJournalsOnOneFileAppendInTurn) {
    JournalState other = {};
    JournalOpen(&journal_, path_.c_str(), kNow);
    JournalOpen(&other, path_.c_str(), kNow);
    std::string expected = kBom + kHeader + kHeader;
    for (int turn = 0; turn < 3; ++turn) {
        const std::string mine = kAi + "mine" + std::to_string(turn) + kSigA;
        const std::string theirs = kAi + "theirs" + std::to_string(turn) + kSigA;
        Write(mine);
        JournalWrite(&other, theirs.data(), int32_t(theirs.size()), TestScriptName);
        // Each journal has its own counter, so both records of a turn carry the same number.
        expected += Record(turn, mine) + Record(turn, theirs);
    }
    EXPECT_EQ(Contents(), expected);
    // TearDown closes only the fixture's journal; this one's file would stay open and stand in the
    // way of removing the folder.
    JournalClose(&other);
}

TEST_F(JournalTest, ReopeningWhereTheFileCannotOpenKeepsTheJournal) {
    JournalOpen(&journal_, path_.c_str(), kNow);
    Write(kAi + kSigA);
    const std::string missing = (dir_ / "no such folder" / "text_jp.txt").string();
    JournalOpen(&journal_, missing.c_str(), kNow);
    ASSERT_NE(journal_.file, nullptr);
    // JournalOpen returns before it closes anything when the file does not open, so the old file
    // and key set stay in use and no second header is written.
    EXPECT_EQ(JournalKeyCount(journal_), 1);
    Write(kAi + kSigA);
    Write(kAi + kSigB);
    EXPECT_EQ(Contents(), kBom + kHeader + Record(0, kAi + kSigA) + Record(1, kAi + kSigB));
}

TEST_F(JournalTest, UnopenableFileLeavesTheJournalOff) {
    const std::string missing = (dir_ / "no such folder" / "text_jp.txt").string();
    JournalOpen(&journal_, missing.c_str(), kNow);
    EXPECT_EQ(journal_.file, nullptr);
    EXPECT_EQ(JournalKeyCount(journal_), 0);
    Write(kAi + kSigA);
    // Without a key set JournalWrite returns at once, before it can touch the null file or the
    // counter.
    EXPECT_EQ(journal_.counter, 0);
}

// A disk that fails: each append takes the planned number of bytes, kWhole
// for all of them; a shorter one fails. Appends beyond the plan succeed.
constexpr std::size_t kWhole = SIZE_MAX;
std::vector<std::size_t> g_appendPlan;

// Takes one entry off the plan per append. An entry of at least the piece's length succeeds; a
// smaller one puts that many bytes into the file and reports failure, as a filling disk would.
bool PlannedAppend(JournalFile* file, const char* bytes, std::size_t len) {
    if (g_appendPlan.empty()) return AppendJournalFile(file, bytes, len);
    const std::size_t keep = g_appendPlan.front();
    g_appendPlan.erase(g_appendPlan.begin());
    if (keep >= len) return AppendJournalFile(file, bytes, len);
    if (keep > 0) AppendJournalFile(file, bytes, keep);
    return false;
}

struct FailingDiskRow {
    const char* name;
    std::vector<std::size_t> plan;  // the open's header first, then one per record written
    std::vector<std::pair<const char*, std::string>> misses;  // script name and key
    std::string expected;  // after the byte order mark and the run header
    // Keys the open journal remembers: only those whose record was written whole.
    int keys;
};

// These must stay above the table of rows, which is built from them: objects at namespace scope
// are initialized in the order they are defined.
const std::string kA = kAi + kSigA, kB = kAi + kSigB, kC = kAi + "!" + kSigA;
const std::string kScene1 = "; scene01\r\n\r\n", kScene2 = "; scene02\r\n\r\n";

// In short_write_glues_nothing, 20 bytes take in the 13 of the scene01 comment and 7 of the
// record. The next piece then starts with a line end and names the script again, and kB gets the
// unused number 0. As kA was not remembered, its second miss is written as number 1.
const FailingDiskRow kFailingDiskRows[] = {
    {"failed_record_written_by_the_next_miss", {kWhole, 0, kWhole},
     {{"scene01", kA}, {"scene01", kA}},
     "\r\n" + kScene1 + Record(0, kA), 1},
    {"short_write_glues_nothing", {kWhole, 20, kWhole, kWhole},
     {{"scene01", kA}, {"scene01", kB}, {"scene01", kA}},
     (kScene1 + Record(0, kA)).substr(0, 20) + "\r\n" + kScene1 + Record(0, kB) + Record(1, kA), 2},
    {"comment_again_after_a_failed_record", {kWhole, kWhole, 0, kWhole},
     {{"scene01", kA}, {"scene01", kB}, {"scene01", kC}},
     kScene1 + Record(0, kA) + "\r\n" + kScene1 + Record(1, kC), 2},
    {"comment_of_a_new_script_cut_short", {kWhole, kWhole, 5, kWhole},
     {{"scene01", kA}, {"scene02", kB}, {"scene02", kC}},
     kScene1 + Record(0, kA) + "; sce\r\n" + kScene2 + Record(1, kC), 2},
    {"cut_inside_the_translation_line", {kWhole, kScene1.size() + Record(0, kA).size() - 7, kWhole},
     {{"scene01", kA}, {"scene01", kB}},
     (kScene1 + Record(0, kA)).substr(0, kScene1.size() + Record(0, kA).size() - 7) + "\r\n" + kScene1 + Record(0, kB), 1},
    {"failures_in_a_row", {kWhole, 0, 3, 0, kWhole},
     {{"scene01", kA}, {"scene01", kA}, {"scene01", kA}, {"scene01", kA}},
     "\r\n;" "\r\n" + kScene1 + Record(0, kA), 1},
};

TEST_F(JournalTest, FailingAppendLosesNoRecordAndGluesNone) {
    for (const FailingDiskRow& row : kFailingDiskRows) {
        // Empties the folder again for each row; the file of the row before has been closed by
        // then.
        SetUp();
        // JournalClose keeps the counter, the last script name and the open-line flag, so a row
        // would inherit them from the one before.
        journal_ = {};
        journal_.append = PlannedAppend;
        g_appendPlan = row.plan;
        JournalOpen(&journal_, path_.c_str(), kNow);
        for (const auto& miss : row.misses) {
            g_scriptName = miss.first;
            Write(miss.second);
        }
        // An entry left over means that a miss made no append, for instance because its key was
        // wrongly remembered after a failed write.
        EXPECT_TRUE(g_appendPlan.empty()) << row.name << ": " << g_appendPlan.size() << " planned appends not made";
        EXPECT_EQ(Contents(), kBom + kHeader + row.expected) << row.name;
        EXPECT_EQ(JournalKeyCount(journal_), row.keys) << row.name;
        JournalClose(&journal_);
    }
    g_appendPlan.clear();
}

TEST_F(JournalTest, FailedRunHeaderLeavesNoRecordOnItsLine) {
    Seed(kBom + kHeader + Record(0, kA).substr(0, 12));
    journal_.append = PlannedAppend;
    // The header gets only its first 4 bytes into the file, the line end and the start of a
    // comment. Without a line end of its own the next record would continue that comment and be
    // lost to readers.
    g_appendPlan = {4};
    JournalOpen(&journal_, path_.c_str(), kNow);
    g_scriptName = "scene01";
    Write(kB);
    EXPECT_EQ(Contents(), kBom + kHeader + Record(0, kA).substr(0, 12) + kHeader.substr(0, 4) + "\r\n" + kScene1 +
                              Record(0, kB));
    g_appendPlan.clear();
}

}  // namespace
