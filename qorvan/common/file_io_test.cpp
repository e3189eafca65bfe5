// Durable writes and plain-file reads against what a folder may hold: files
// and links planted at the temporary names, pipes, folders, a read-only
// folder, a second writer holding the lock. Each row names what it plants and
// what must hold afterwards.
#include "file_io.h"
#include "scratch_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Has to match the id the write under test puts into its temporary names, because rows plant files
// at exactly those names.
unsigned long ThisProcess() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

// A scratch folder that starts empty, even if an earlier run left something behind, and goes away
// with its object.
class Folder {
public:
    explicit Folder(const std::string& name) : dir_(ScratchPath("file_io_test-" + name)) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~Folder() {
        std::error_code ignored;
        // A test may have made the folder read-only, and its entries could not be removed then.
        // Errors are collected and dropped, since a destructor must not throw.
        fs::permissions(dir_, fs::perms::owner_all, ignored);
        fs::remove_all(dir_, ignored);
    }
    fs::path operator/(const std::string& name) const { return dir_ / name; }
    const fs::path& Dir() const { return dir_; }

private:
    fs::path dir_;
};

void WriteText(const fs::path& path, const std::string& text) {
    // The stream is a temporary, so it is flushed and closed by the end of the statement, before
    // the code under test looks at the file.
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const fs::path& path) {
    // A file that cannot be opened, a dangling link for one, reads as an empty string and raises
    // no error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every name in the folder, links and all, sorted.
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// An array, not a pointer, so that sizeof kNew - 1 gives the 13 bytes of the text without its NUL.
const char kNew[] = "the new bytes";

// Named for the writing process, so two games exporting into one folder never
// write the same file.
TEST(FileIo, TemporaryNamesAreThisProcesssOwn) {
    // The id appears in decimal, 0x1234 as 4660, and the largest 32-bit id must not come out
    // negative. Attempt 0 adds no suffix.
    const struct {
        const char* target;
        unsigned long processId;
        unsigned attempt;
        const char* name;
    } kCases[] = {
        {"mes_chs_save.bin", 0, 0, "mes_chs_save.bin.0.tmp"},
        {"mes_chs_save.bin", 0x1234, 0, "mes_chs_save.bin.4660.tmp"},
        {"mes_chs_save.bin", 0xFFFFFFFFul, 0, "mes_chs_save.bin.4294967295.tmp"},
        {"a/b.bin", 4242, 0, "a/b.bin.4242.tmp"},
        {"b.bin", 4242, 3, "b.bin.4242-3.tmp"},
    };
    for (const auto& c : kCases) {
        // generic_string writes forward slashes on every system, so the row with a folder compares
        // alike on Windows.
        EXPECT_EQ(TemporaryPathFor(c.target, c.processId, c.attempt).generic_string(), c.name)
            << c.target << " " << c.processId << " " << c.attempt;
    }
}

// One write of kNew to t.bin: what the folder holds before, and what must be true after. plant and
// verify may be null.
struct WriteRow {
    const char* name;
    WriteMode mode;
    std::function<void(const Folder&)> plant;  // before the write
    bool ok;
    FileFailure failure;
    std::string target;  // the target's bytes afterwards
    // In any order, as the test sorts them before comparing.
    std::vector<std::string> names;  // the folder afterwards
    std::function<void(const Folder&)> verify;
};

TEST(FileIo, WriteFileDurablyAgainstWhatTheFolderHolds) {
    // The names the write tries first and second. A row that occupies both forces it on to attempt
    // 2.
    const std::string first = TemporaryPathFor("t.bin", ThisProcess()).filename().string();
    const std::string second = TemporaryPathFor("t.bin", ThisProcess(), 1).filename().string();
    const std::vector<WriteRow> rows = {
        {"new file", WriteMode::kReplace, nullptr, true, FileFailure::kNone, kNew, {"t.bin"}, nullptr},
        {"replaces an old file", WriteMode::kReplace, [](const Folder& f) { WriteText(f / "t.bin", "old"); }, true,
         FileFailure::kNone, kNew, {"t.bin"}, nullptr},
        {"a file planted at the temporary name is left alone", WriteMode::kReplace,
         [&](const Folder& f) { WriteText(f / first, "planted"); }, true, FileFailure::kNone, kNew, {"t.bin", first},
         [&](const Folder& f) { EXPECT_EQ(ReadText(f / first), "planted"); }},
        {"create-only over an old file", WriteMode::kCreateOnly, [](const Folder& f) { WriteText(f / "t.bin", "old"); },
         false, FileFailure::kExists, "old", {"t.bin"}, nullptr},
        {"create-only on a free name", WriteMode::kCreateOnly, nullptr, true, FileFailure::kNone, kNew, {"t.bin"},
         nullptr},
#ifndef _WIN32
        {"links planted at two temporary names are not written through", WriteMode::kReplace,
         [&](const Folder& f) {
             // One link leads to a real file and one to nothing. An open that followed them would
             // overwrite the first target or create the second; exclusive creation fails on both
             // links.
             WriteText(f / "victim", "victim");
             fs::create_symlink("victim", f / first);
             fs::create_symlink("missing-victim", f / second);
         },
         true, FileFailure::kNone, kNew, {first, second, "t.bin", "victim"},
         [&](const Folder& f) {
             EXPECT_EQ(ReadText(f / "victim"), "victim");
             EXPECT_FALSE(fs::exists(f / "missing-victim"));
         }},
        {"create-only over a dangling link", WriteMode::kCreateOnly,
         [](const Folder& f) { fs::create_symlink("elsewhere", f / "t.bin"); }, false, FileFailure::kExists, "",
         {"t.bin"}, [](const Folder& f) { EXPECT_FALSE(fs::exists(f / "elsewhere")); }},
        {"the executable bits carry over", WriteMode::kReplace,
         [](const Folder& f) {
             WriteText(f / "t.bin", "old");
             // 0751 differs from the temporary file's 0600 and from the default 0644, so only the
             // old file's bits can produce it.
             fs::permissions(f / "t.bin", fs::perms(0751));
         },
         true, FileFailure::kNone, kNew, {"t.bin"},
         [](const Folder& f) { EXPECT_EQ(fs::status(f / "t.bin").permissions(), fs::perms(0751)); }},
#endif
    };
    for (const WriteRow& row : rows) {
        // Destroyed at the end of each round, so rows can share one folder name without seeing
        // each other's files.
        Folder folder("write");
        if (row.plant) row.plant(folder);
        FileError error;
        const bool ok = WriteFileDurably(folder / "t.bin", kNew, sizeof kNew - 1, row.mode, &error);
        EXPECT_EQ(ok, row.ok) << row.name << ": " << error.detail;
        EXPECT_EQ(error.failure, row.failure) << row.name << ": " << error.detail;
        EXPECT_EQ(ReadText(folder / "t.bin"), row.target) << row.name;
        std::vector<std::string> names = row.names;
        std::sort(names.begin(), names.end());
        // Also shows that the write left no temporary file of its own, whether it succeeded or
        // failed.
        EXPECT_EQ(Names(folder.Dir()), names) << row.name;
        if (row.verify) row.verify(folder);
    }
}

// Pieces of every size, an empty one among them, end up in order as one file.
TEST(FileIo, WriteFileDurablyPieceByPiece) {
    Folder folder("pieces");
    WriteText(folder / "t.bin", "old");
    // 3 << 16 is 196608 bytes.
    const std::string big(3 << 16, 'x');  // larger than any one buffer on the way
    const std::vector<std::string> pieces = {"ab", "", big, "c", "d"};
    std::vector<bool> taken;
    FileError error;
    const bool ok = WriteFileDurably(
        folder / "t.bin",
        [&](const std::function<bool(const void*, std::size_t)>& put) {
            // Keeps each answer of put. The empty piece must give true as well, as having nothing
            // to write is no failure.
            for (const std::string& piece : pieces) taken.push_back(put(piece.data(), piece.size()));
        },
        WriteMode::kReplace, &error);
    EXPECT_TRUE(ok) << error.detail;
    EXPECT_EQ(taken, std::vector<bool>(pieces.size(), true));
    EXPECT_EQ(ReadText(folder / "t.bin"), "ab" + big + "cd");
    EXPECT_EQ(Names(folder.Dir()), std::vector<std::string>{"t.bin"});
}

TEST(FileIo, WriteIntoAMissingFolderFails) {
    Folder folder("missing");
    FileError error;
    // The write does not create folders: the temporary file already fails to open, which is
    // reported as kMissing.
    EXPECT_FALSE(WriteFileDurably(folder / "no" / "t.bin", kNew, 3, WriteMode::kReplace, &error));
    EXPECT_EQ(error.failure, FileFailure::kMissing) << error.detail;
}

// A null plant leaves nothing at "x".
struct KindRow {
    const char* name;
    std::function<void(const Folder&)> plant;  // makes "x"
    PathKind kind;
};

// Reading them whole is the tool's reader's (tools/qvdict/base/file_content_test.cpp).
TEST(FileIo, KindOfPathTellsWhatIsThereWithoutFollowingIt) {
    const std::vector<KindRow> rows = {
        {"plain file", [](const Folder& f) { WriteText(f / "x", "plain"); }, PathKind::kRegular},
        {"nothing", nullptr, PathKind::kMissing},
        {"folder", [](const Folder& f) { fs::create_directory(f / "x"); }, PathKind::kFolder},
#ifndef _WIN32
        {"link to a plain file",
         [](const Folder& f) {
             // The link has a plain file behind it, so a check that followed it would answer
             // kRegular.
             WriteText(f / "real", "plain");
             fs::create_symlink("real", f / "x");
         },
         PathKind::kLink},
        {"pipe without a writer", [](const Folder& f) { ASSERT_EQ(mkfifo((f / "x").c_str(), 0644), 0); },
         PathKind::kOther},
#endif
    };
    for (const KindRow& row : rows) {
        Folder folder("read");
        if (row.plant) row.plant(folder);
        // On POSIX the kind comes from lstat, which opens nothing, so the pipe without a writer
        // cannot block the test.
        EXPECT_EQ(KindOfPath(folder / "x"), row.kind) << row.name;
    }
}

TEST(FileIo, FolderLockHasOneHolder) {
    Folder folder("lock");
    FileError error;
    {
        // The inner scope ends this holder's life, which is what releases the lock for the attempt
        // below.
        FolderLock first;
        ASSERT_TRUE(first.Acquire(folder / "lock", &error)) << error.detail;
        // On POSIX, flock belongs to each separate open of the file, so two objects in one process
        // conflict just as two processes would. This one never gets the lock, and its destructor,
        // which runs first, leaves the lock file alone.
        FolderLock second;
        EXPECT_FALSE(second.Acquire(folder / "lock", &error));
        EXPECT_EQ(error.failure, FileFailure::kInUse) << error.detail;
    }
    FolderLock again;
    EXPECT_TRUE(again.Acquire(folder / "lock", &error)) << "released when its holder goes: " << error.detail;
}

#ifndef _WIN32
// A holder killed while it holds the lock leaves it free, if not its file.
TEST(FileIo, FolderLockOfAKilledProcessIsFree) {
    Folder folder("killed");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // Forked before any lock is taken: a descriptor inherited from the parent would share its lock
    // instead of competing for it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FolderLock lock;
        FileError error;
        const char held = lock.Acquire(folder / "lock", &error) ? 'y' : 'n';
        // Tells the parent that the lock is held, so that its own attempt cannot come too early.
        // _exit leaves without running the parent's copied cleanup or the rest of the tests.
        if (write(ready[1], &held, 1) != 1) _exit(1);
        // Keeps the lock until the signal arrives.
        pause();
        _exit(0);
    }
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');
    FolderLock mine;
    FileError error;
    // A failed attempt leaves the object unheld, so the same one can try again below.
    EXPECT_FALSE(mine.Acquire(folder / "lock", &error));
    // SIGKILL cannot be caught, so the child's destructor does not run and the lock file stays.
    // The system closes the descriptor, and the lock goes with it.
    kill(child, SIGKILL);
    // Once the child has been waited for, its descriptors are closed and the next attempt does not
    // race with its end.
    waitpid(child, nullptr, 0);
    // The leftover file is opened and locked as it is: the path still names it, so the identity
    // check passes.
    EXPECT_TRUE(mine.Acquire(folder / "lock", &error)) << error.detail;
    close(ready[0]);
    close(ready[1]);
}

// Root writes anywhere: the row runs in a child without root's rights.
TEST(FileIo, AReadOnlyFolderIsDeniedNotInUse) {
    Folder folder("denied");
    WriteText(folder / "t.bin", "old");
    // 0555 lets the folder be listed and entered, but no name can be created in it. t.bin keeps
    // its own write bits, so the refusal comes from the folder, when the temporary file is
    // created.
    fs::permissions(folder.Dir(), fs::perms(0555));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Root is not bound by permission bits. Only the child gives up its rights, so the parent
        // can still clean up.
        if (getuid() == 0 && setuid(65534) != 0) _exit(3);
        FileError error;
        const bool ok = WriteFileDurably(folder / "t.bin", kNew, 3, WriteMode::kReplace, &error);
        // A failed expectation in the child would not reach the parent's test result, so the
        // outcome travels as the exit status.
        _exit(ok ? 1 : error.failure == FileFailure::kDenied ? 0 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit status to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: written, 2: another failure than kDenied, 3: no unprivileged user";
    EXPECT_EQ(ReadText(folder / "t.bin"), "old");
    EXPECT_EQ(Names(folder.Dir()), std::vector<std::string>{"t.bin"});
}
#endif

}  // namespace
