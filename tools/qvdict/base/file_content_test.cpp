// The one reader of whole files: it gives a file's bytes, refuses what
// cannot be read with the reason, and where only a plain file will do,
// refuses links, folders, pipes and devices without following or blocking.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/file_content.h"
#include "scratch_path.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace qvdict::base;

namespace {

namespace fs = std::filesystem;

// Each test works in a folder named after itself, so tests do not see each other's files. The
// folder is removed before the test as well as after it, since a run that was cut short leaves its
// files behind.
class FileContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = ScratchPath("qvdict-content-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path Write(const std::string& name, const std::string& bytes) const {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test reads it.
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return dir_ / name;
    }

    fs::path dir_;
};

// Each row goes through both FileContent and ReadWholeFile, which must agree on what is readable.
// The folder row has an empty name, so its path is dir_ itself.
TEST_F(FileContentTest, GivesTheFilesBytesOrRefusesWhatIsNoFile) {
    // 196625 bytes: 17 more than a whole number of 4096-byte blocks, so the end falls inside one.
    const std::string large(3 * 65536 + 17, '\x8F');
    const struct {
        const char* what;
        std::string name, bytes;
        bool write, readable;
    } cases[] = {
        {"a short file", "short.txt", std::string("\xEF\xBB\xBF; a\r\n\0b", 9), true, true},
        {"a file over many pages", "large.txt", large, true, true},
        {"an empty file", "empty.txt", "", true, true},
        {"no file", "missing.txt", "", false, false},
        {"a folder", "", "", false, false},
    };
    for (const auto& c : cases) {
        const fs::path path = c.write ? Write(c.name, c.bytes) : dir_ / c.name;
        FileContent content;
        EXPECT_EQ(content.Read(path), c.readable) << c.what;
        EXPECT_EQ(content.bytes(), c.bytes) << c.what;
        // Filled beforehand, so that an empty or refused file passes only if the old bytes are
        // cleared.
        std::vector<uint8_t> asBytes{1, 2};
        EXPECT_EQ(ReadWholeFile(path, &asBytes, nullptr, FileKinds::kPlainFileOnly), c.readable) << c.what;
        EXPECT_EQ(std::string(asBytes.begin(), asBytes.end()), c.bytes) << c.what << ", as bytes";
    }
}

// What import plans its edits on must not change under it when an editor
// saves the file in place meanwhile.
TEST_F(FileContentTest, ACopyKeepsTheBytesReadWhenTheFileIsRewrittenInPlace) {
    const std::string before(100000, 'a');
    const fs::path path = Write("a.txt", before);
    FileContent copied;
    ASSERT_TRUE(copied.Read(path));
    {
        // Opening with in and out together keeps the existing file instead of truncating it. The
        // same number of bytes is written over it, and the inner scope closes the stream, so the
        // change is on disk before the comparison.
        std::fstream inPlace(path, std::ios::binary | std::ios::in | std::ios::out);
        inPlace << std::string(before.size(), 'b');
    }
    EXPECT_EQ(copied.bytes(), before);
}

TEST_F(FileContentTest, BytesStayWhereTheyAreWhenMovedAndGoWithTheNextRead) {
    // The short text matters: a holder that kept it in a std::string could store it inside the
    // object itself, and its address would then change on a move.
    for (const std::string& bytes : {std::string("tiny"), std::string(100000, 'x')}) {
        FileContent first;
        ASSERT_TRUE(first.Read(Write("a.txt", bytes)));
        const char* at = first.bytes().data();
        FileContent moved(std::move(first));
        EXPECT_EQ(moved.bytes().data(), at);
        EXPECT_EQ(moved.bytes(), bytes);
        // Reading first after the move is deliberate: the move constructor sets its size to 0, so
        // it shows no bytes instead of a stale length over a null pointer.
        EXPECT_TRUE(first.bytes().empty());
        ASSERT_TRUE(moved.Read(Write("b.txt", "other")));
        EXPECT_EQ(moved.bytes(), "other");
    }
}

#ifndef _WIN32
// A pipe given where a file is read is read to its end.
TEST_F(FileContentTest, APipeIsReadWhole) {
    // A pipe gives no size, so ReadToEnd starts with no room and has to grow. If each probe brings
    // 4096 bytes, the room goes from 0 to 69632 and then to 108544, enough for these 100015 bytes.
    const std::string bytes = "source,target\r\n" + std::string(100000, 'x');
    const fs::path pipe = dir_ / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opening a pipe for writing waits for a reader, and opening it for reading waits for a
    // writer, so both ends on one thread would never get past the open.
    std::thread writer([&] { std::ofstream(pipe, std::ios::binary) << bytes; });
    FileContent content;
    const bool read = content.Read(pipe);
    // Joined before the result is judged: destroying a thread that is still joinable ends the
    // whole program.
    writer.join();
    EXPECT_TRUE(read);
    EXPECT_EQ(content.bytes().size(), bytes.size());
    // Compared inside EXPECT_TRUE so that a failure does not print both long texts.
    EXPECT_TRUE(content.bytes() == bytes);
}

#endif

// One thing planted at "x" and the failure expected from each FileKinds. A null plant leaves "x"
// missing.
struct KindRow {
    const char* name;
    std::function<void(const fs::path& dir)> plant;  // makes "x"
    FileFailure plainOnly, fileOrStream;             // kNone: read whole
};

// What a command is given may be anything; the game's own files must be plain files.
TEST_F(FileContentTest, RefusesWhatIsNoPlainFileWhereOnlyOneWillDo) {
    const auto plain = [](const fs::path& dir) { std::ofstream(dir / "x", std::ios::binary) << "plain"; };
    const std::vector<KindRow> rows = {
        {"plain file", plain, FileFailure::kNone, FileFailure::kNone},
        {"nothing", nullptr, FileFailure::kMissing, FileFailure::kMissing},
        {"folder", [](const fs::path& dir) { fs::create_directory(dir / "x"); }, FileFailure::kNotRegular,
         FileFailure::kNotRegular},
#ifndef _WIN32
        {"link to a plain file",
         [](const fs::path& dir) {
             std::ofstream(dir / "real", std::ios::binary) << "plain";
             // The target is relative, so the system resolves it from the link's own folder, where
             // "real" was just written.
             fs::create_symlink("real", dir / "x");
         },
         FileFailure::kNotRegular, FileFailure::kNone},
        {"pipe without a writer", [](const fs::path& dir) { ASSERT_EQ(mkfifo((dir / "x").c_str(), 0644), 0); },
         FileFailure::kNotRegular, FileFailure::kNone},
#endif
    };
    for (const KindRow& row : rows) {
        for (const FileKinds kinds : {FileKinds::kPlainFileOnly, FileKinds::kFileOrStream}) {
            const FileFailure expected = kinds == FileKinds::kPlainFileOnly ? row.plainOnly : row.fileOrStream;
            // A pipe read as a stream would wait for a writer: that it is read is APipeIsReadWhole's.
            if (kinds == FileKinds::kFileOrStream && std::string(row.name).rfind("pipe", 0) == 0) continue;
            // The kind is part of the folder's name because plant runs once for each kind, and
            // making the same link or pipe twice in one folder would fail.
            const fs::path dir = dir_ / (std::string(row.name) + std::to_string(int(kinds)));
            fs::create_directories(dir);
            if (row.plant) row.plant(dir);
            std::string bytes;
            FileError error;
            const bool ok = ReadWholeFile(dir / "x", &bytes, &error, kinds);
            EXPECT_EQ(ok, expected == FileFailure::kNone) << row.name << ": " << error.detail;
            EXPECT_EQ(error.failure, expected) << row.name << ", kinds " << int(kinds) << ": " << error.detail;
            // The detail must be empty exactly when the read succeeds.
            EXPECT_EQ(error.detail.empty(), ok) << row.name << ": a refusal says why";
            EXPECT_EQ(bytes, ok ? "plain" : "") << row.name;
        }
    }
}

}  // namespace
