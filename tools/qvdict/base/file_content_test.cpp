// A file's bytes read whole: what is mapped and what is read give the same
// bytes, what cannot be read is refused, and (on POSIX systems) a file cut
// short under a mapping ends the program as a command that cannot run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "base/file_content.h"
#include "base/command_status.h"
#include "scratch_path.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace qvdict::base;

namespace {

namespace fs = std::filesystem;

class FileContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = ScratchPath("qvdict-content-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return dir_ / name;
    }

    fs::path dir_;
};

TEST_F(FileContentTest, GivesTheFilesBytesOrRefusesWhatIsNoFile) {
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
    for (const FileReading how : {FileReading::kMappedWherePossible, FileReading::kCopied}) {
        for (const auto& c : cases) {
            const fs::path path = c.write ? Write(c.name, c.bytes) : dir_ / c.name;
            FileContent content;
            EXPECT_EQ(content.Read(path, how), c.readable) << c.what << ", reading " << int(how);
            EXPECT_EQ(content.bytes(), c.bytes) << c.what << ", reading " << int(how);
        }
    }
}

// What import plans its edits on must not change under it when an editor
// saves the file in place meanwhile.
TEST_F(FileContentTest, ACopyKeepsTheBytesReadWhenTheFileIsRewrittenInPlace) {
    const std::string before(100000, 'a');
    const fs::path path = Write("a.txt", before);
    FileContent copied;
    ASSERT_TRUE(copied.Read(path, FileReading::kCopied));
    {
        std::fstream inPlace(path, std::ios::binary | std::ios::in | std::ios::out);
        inPlace << std::string(before.size(), 'b');
    }
    EXPECT_EQ(copied.bytes(), before);
}

TEST_F(FileContentTest, BytesStayWhereTheyAreWhenMovedAndGoWithTheNextRead) {
    for (const std::string& bytes : {std::string("tiny"), std::string(100000, 'x')}) {
        FileContent first;
        ASSERT_TRUE(first.Read(Write("a.txt", bytes)));
        const char* at = first.bytes().data();
        FileContent moved(std::move(first));
        EXPECT_EQ(moved.bytes().data(), at);
        EXPECT_EQ(moved.bytes(), bytes);
        EXPECT_TRUE(first.bytes().empty());
        ASSERT_TRUE(moved.Read(Write("b.txt", "other")));
        EXPECT_EQ(moved.bytes(), "other");
    }
}

#ifdef __linux__
// The resident kilobytes of the mapping holding at, from the kernel's account.
long ResidentKiB(const void* at) {
    std::ifstream maps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(maps, line);) {
        unsigned long begin = 0, end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &begin, &end) == 2 && line.find(' ') > line.find('-')) {
            inside = uintptr_t(at) >= begin && uintptr_t(at) < end;
        } else if (inside && line.rfind("Rss:", 0) == 0) {
            return std::stol(line.substr(4));
        }
    }
    return -1;
}
#endif

// Bytes let go still read as they were, however much is let go; where mapped
// (on Linux), their pages leave memory.
TEST_F(FileContentTest, BytesLetGoStillReadTheSame) {
    std::string bytes(64 * 4096 + 100, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char('a' + i % 23);
    const fs::path path = Write("a.txt", bytes);
    for (const FileReading how : {FileReading::kMappedWherePossible, FileReading::kCopied}) {
        for (const std::size_t offset : {std::size_t(0), std::size_t(4095), std::size_t(10 * 4096 + 7), bytes.size(),
                                         bytes.size() + 4096}) {
            FileContent content;
            ASSERT_TRUE(content.Read(path, how));
            EXPECT_EQ(content.bytes(), bytes) << "reading " << int(how) << ", before letting go of " << offset;
            content.LetGoBefore(offset);
            EXPECT_EQ(content.bytes(), bytes) << "reading " << int(how) << ", after letting go of " << offset;
        }
    }
#ifdef __linux__
    FileContent mapped;
    ASSERT_TRUE(mapped.Read(path));
    const std::string_view view = mapped.bytes();
    EXPECT_EQ(std::count(view.begin(), view.end(), 'a'), std::count(bytes.begin(), bytes.end(), 'a'));
    const long before = ResidentKiB(view.data());
    mapped.LetGoBefore(view.size());
    const long after = ResidentKiB(view.data());
    EXPECT_GE(before, 64 * 4) << "the mapping read whole";
    EXPECT_LE(after, 4) << "resident after letting go of all but its last part; before: " << before;
#endif
}

#ifndef _WIN32
// A pipe is opened once, however it is to be read: its writer's bytes are
// all there, none taken by a try at mapping it.
TEST_F(FileContentTest, APipeIsReadWhole) {
    const std::string bytes = "source,target\r\n" + std::string(100000, 'x');
    for (const FileReading how : {FileReading::kMappedWherePossible, FileReading::kCopied}) {
        const fs::path pipe = dir_ / "pipe";
        fs::remove(pipe);
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        std::thread writer([&] { std::ofstream(pipe, std::ios::binary) << bytes; });
        FileContent content;
        const bool read = content.Read(pipe, how);
        writer.join();
        EXPECT_TRUE(read) << "reading " << int(how);
        EXPECT_EQ(content.bytes().size(), bytes.size()) << "reading " << int(how);
        EXPECT_TRUE(content.bytes() == bytes) << "reading " << int(how);
    }
}

// The file is cut short after it was mapped, and its last page then read.
TEST_F(FileContentTest, AFileCutShortWhileMappedEndsTheCommandWithoutACrash) {
    const fs::path path = Write("cut.txt", std::string(5 * 4096, 'y'));
    const fs::path said = dir_ / "stderr.txt";
    const pid_t child = fork();
    if (child == 0) {
        const int err = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, STDERR_FILENO);
        FileContent content;
        if (!content.Read(path) || truncate(path.c_str(), 0) != 0) _exit(100);
        volatile char last = content.bytes().back();
        _exit(last == 'y' ? 101 : 102);  // reached only when the bytes were copied, not mapped
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), kExitCannotRun);
    std::ifstream in(said);
    const std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(message.find("cut short"), std::string::npos) << message;
}

// A bus error anywhere else is a fault to be seen as one, not a file cut short.
TEST_F(FileContentTest, ABusErrorOutsideTheMappingsStaysOne) {
    const fs::path ours = Write("ours.txt", "kept");
    const fs::path other = Write("other.txt", std::string(5 * 4096, 'z'));
    const pid_t child = fork();
    if (child == 0) {
        FileContent content;
        const int fd = open(other.c_str(), O_RDONLY);
        void* at = mmap(nullptr, 5 * 4096, PROT_READ, MAP_PRIVATE, fd, 0);
        if (!content.Read(ours) || at == MAP_FAILED || truncate(other.c_str(), 0) != 0) _exit(100);
        volatile char last = static_cast<const char*>(at)[5 * 4096 - 1];
        _exit(last == 'z' ? 101 : 102);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGBUS);
}
#endif

}  // namespace
