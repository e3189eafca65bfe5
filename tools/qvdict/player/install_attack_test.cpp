// install and uninstall against a folder that races or tricks them: links
// planted at every temporary name, links and pipes where the backup goes, a
// linked executable, a second install holding the folder, and installs killed
// mid-way while another runs. Whatever happens, the backup is a copy of the
// original, or install failed and nothing changed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "file_io.h"
#include "game_build.h"
#include "player/game_files.h"
#include "game_folder_case.h"
#include "pe_fixture.h"

using namespace qvdict::player;

// Each test prepares a generated game folder, runs a command on it, and compares the exit code,
// the message and the files with what must be there. Attacked pairs a folder with a victim file
// outside it, so a write that goes through a planted link shows up as changed victim bytes. Most
// tests run the command through folder.Run; the race test spawns QVDICT_BINARY as separate
// processes, since it has to kill one of them. Snapshots meant to prove that nothing changed are
// taken after the obstacle is in place, so the obstacle itself does not count as a change.
extern char** environ;

namespace {

namespace fs = std::filesystem;

const char kVictim[] = "victim.bin";  // outside the game folder
// Differs from the executable images install and uninstall write, so a write through a link cannot
// leave it equal by chance.
const Bytes kVictimBytes = Text("must never be written through");

// A folder with the game, and a victim file beside it that links point to.
struct Attacked {
    // The victim goes into the parent of the game's folder, where a snapshot of the folder does
    // not meet it: "planted-links" gives "planted-links-victim.bin" beside the folder.
    explicit Attacked(const std::string& name, const Bytes& game) : folder(name), victim(folder.Dir().parent_path() / (name + "-" + kVictim)) {
        Base(folder, game);
        WriteVictim();
    }
    ~Attacked() { fs::remove(victim); }
    // A void method because ASSERT_TRUE returns from the function it stands in, which a
    // constructor does not allow. A failure here is recorded, but the constructor carries on.
    void WriteVictim() const {
        FileError error;
        ASSERT_TRUE(WriteFileDurably(victim, kVictimBytes.data(), kVictimBytes.size(), WriteMode::kReplace, &error));
    }
    // The result of the read is not looked at: callers compare the bytes with kVictimBytes, and a
    // vector left empty fails that comparison.
    Bytes Victim() const {
        Bytes bytes;
        FileError error;
        qvdict::base::ReadWholeFile(victim, &bytes, &error, qvdict::base::FileKinds::kPlainFileOnly);
        return bytes;
    }
    // Nothing may exist at the path yet: create_symlink throws when the name is taken.
    void Plant(const fs::path& at) const { fs::create_symlink(victim, at); }

    // Declared before victim because members are initialised in declaration order and victim's
    // initialiser calls folder.Dir().
    GameFolderCase folder;
    fs::path victim;
};

unsigned long ThisProcess() { return static_cast<unsigned long>(getpid()); }

TEST(InstallAttack, LinksPlantedAtEveryTemporaryNameAreNotWrittenThrough) {
    const Bytes original = Original();
    Attacked attacked("planted-links", original);
    const fs::path game = attacked.folder.Dir() / kGame;
    std::vector<fs::path> planted;
    // Both files that install writes, with attempts 0 to 2 for each, make six planted links.
    for (const fs::path& target : {game, BackupPath(game)}) {
        for (unsigned attempt = 0; attempt < 3; ++attempt) planted.push_back(TemporaryPathFor(target, ThisProcess(), attempt));
    }
    for (const fs::path& at : planted) attacked.Plant(at);

    const Result result = attacked.folder.Run("install");
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(attacked.Victim(), kVictimBytes);
    Snapshot after = Take(attacked.folder.Dir());
    EXPECT_EQ(after[kBackup], original);
    EXPECT_EQ(after[kGame], Installed(original));
    // The links must still be links: the command may neither write through them, nor put its own
    // file in their place, nor clear them away.
    for (const fs::path& at : planted) EXPECT_EQ(KindOfPath(at), PathKind::kLink) << at;

    // The links are still there, so uninstall has to restore the executable past the same occupied
    // names.
    const Result back = attacked.folder.Run("uninstall");
    EXPECT_EQ(back.code, 0) << back.err;
    EXPECT_EQ(attacked.Victim(), kVictimBytes);
    EXPECT_EQ(Take(attacked.folder.Dir())[kGame], original);
}

struct TrickRow {
    const char* name;
    const char* command;
    std::function<void(const Attacked&)> plant;  // in a folder holding the original, installed when asked
    // When true, the folder starts with the installed executable and the original as its backup,
    // so that uninstall gets as far as reading the backup.
    bool installed;
    const char* err;
};

// Every row must end with exit code 2, the folder as it was after planting, and the victim
// untouched.
TEST(InstallAttack, WhatIsNoPlainFileIsRefusedNeverFollowed) {
    const Bytes original = Original();
    const std::vector<TrickRow> rows = {
        {"a link where the backup goes", "install",
         [](const Attacked& a) { a.Plant(a.folder.Dir() / kBackup); }, false,
         "Game.exe.qorvan-backup is there but is not a plain file"},
        {"a pipe where the backup goes", "install",
         [](const Attacked& a) { ASSERT_EQ(mkfifo((a.folder.Dir() / kBackup).c_str(), 0644), 0); }, false,
         "Game.exe.qorvan-backup is there but is not a plain file"},
        {"a link where the backup was", "uninstall",
         [](const Attacked& a) {
             // The loop has already written a real backup here, and a link cannot be created over
             // an existing name.
             fs::remove(a.folder.Dir() / kBackup);
             a.Plant(a.folder.Dir() / kBackup);
         },
         true,
         "Game.exe.qorvan-backup cannot be read: not a plain file"},
        {"a pipe where the backup was", "uninstall",
         [](const Attacked& a) {
             fs::remove(a.folder.Dir() / kBackup);
             // An ordinary blocking open of a pipe that has no writer waits forever, so a command
             // that opened it that way would hang.
             ASSERT_EQ(mkfifo((a.folder.Dir() / kBackup).c_str(), 0644), 0);
         },
         true,
         "Game.exe.qorvan-backup cannot be read: not a plain file"},
        {"a link where the lock goes", "install",
         [](const Attacked& a) { a.Plant(a.folder.Dir() / kInstallLockName); }, false,
         "cannot create qvdict-install.lock"},
        {"the executable a link to the game elsewhere", "install",
         [](const Attacked& a) {
             // The real file moves into a subfolder, which leaves the link as the only *.exe
             // directly in the game folder, where the search looks.
             const fs::path real = a.folder.Dir() / "real";
             fs::create_directory(real);
             fs::rename(a.folder.Dir() / kGame, real / kGame);
             fs::create_symlink(real / kGame, a.folder.Dir() / kGame);
         },
         false, "Game.exe is a symbolic link to "},
    };
    for (const TrickRow& row : rows) {
        Attacked attacked(row.name, row.installed ? Installed(original) : original);
        if (row.installed) attacked.folder.Write(kBackup, original);
        row.plant(attacked);
        const Snapshot before = Take(attacked.folder.Dir());
        const Result result = attacked.folder.Run(row.command);
        EXPECT_EQ(result.code, 2) << row.name << "\nout: " << result.out << "err: " << result.err;
        EXPECT_NE(result.err.find(row.err), std::string::npos) << row.name << ": " << result.err;
        EXPECT_TRUE(Take(attacked.folder.Dir()) == before) << row.name << ": " << Describe(Take(attacked.folder.Dir()));
        EXPECT_EQ(attacked.Victim(), kVictimBytes) << row.name;
    }
}

TEST(InstallAttack, OneInstallOrUninstallAtATime) {
    const Bytes original = Original();
    for (const char* command : {"install", "uninstall"}) {
        GameFolderCase folder(std::string("held-") + command);
        // Each command gets the state in which it would normally have work to do, so the held lock
        // is what stops it.
        Base(folder, command == std::string("install") ? original : Installed(original));
        if (command != std::string("install")) folder.Write(kBackup, original);
        FolderLock held;
        FileError error;
        // Acquired before the snapshot, so the lock file cannot count as a change made by the
        // refused command.
        ASSERT_TRUE(held.Acquire(folder.Dir() / kInstallLockName, &error)) << error.detail;
        const Snapshot before = Take(folder.Dir());
        const Result result = folder.Run(command);
        EXPECT_EQ(result.code, 2) << command;
        EXPECT_NE(result.err.find("another qvdict install or uninstall is working on"), std::string::npos)
            << command << ": " << result.err;
        EXPECT_TRUE(Take(folder.Dir()) == before) << command << ": " << Describe(Take(folder.Dir()));
    }
}

// Starts the program without waiting for it and returns its process id, or -1 when it cannot be
// started. words[0] must be a path, since posix_spawn does not search PATH.
pid_t Spawn(const std::vector<std::string>& words) {
    std::vector<char*> argv;
    // The pointers refer to the strings in `words`, which outlive the posix_spawn call. The cast
    // is needed because its argv parameter takes non-const char pointers.
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

// Gives the exit code, or -1 for a process ended by a signal, as the killed install is.
int WaitFor(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Two installs started together, the first killed at points spread across the
// time one install takes here: the survivor, and an install run afterwards,
// must each leave a backup equal to the original or change nothing.
TEST(InstallAttack, InstallRacedByAnotherThatIsKilledMidWay) {
    // The extra section adds 4u << 20, or 4,194,304, bytes, so that reading and writing take
    // longer and the kill has more work to land in.
    const Bytes original = Original([](PeFixture& f) {
        f.sections.push_back({".big", 0x100000, 0, kPeSectionInitializedData | kPeSectionRead,
                              Bytes(4u << 20, 0x5A)});
    });
    const Bytes installed = Installed(original);
    std::chrono::microseconds alone{0};
    {
        GameFolderCase folder("race-alone");
        Base(folder, original);
        const auto start = std::chrono::steady_clock::now();
        // Timed around the whole process, from its start to its exit, because the kill delay below
        // is also counted from the spawning.
        ASSERT_EQ(WaitFor(Spawn({QVDICT_BINARY, "install", folder.Dir().string()})), 0);
        alone = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    }
    for (const int percent : {0, 10, 25, 40, 55, 70, 85, 100}) {
        const std::string row = "killed at " + std::to_string(percent) + "% of " + std::to_string(alone.count()) + " us";
        GameFolderCase folder("race-" + std::to_string(percent));
        Base(folder, original);
        const std::string dir = folder.Dir().string();
        const pid_t killed = Spawn({QVDICT_BINARY, "install", dir});
        const pid_t survivor = Spawn({QVDICT_BINARY, "install", dir});
        ASSERT_GT(killed, 0);
        ASSERT_GT(survivor, 0);
        // Multiplied before dividing, as the count is an integer: with 20,000 us alone, 25 percent
        // waits 5,000 us.
        std::this_thread::sleep_for(alone * percent / 100);
        // SIGKILL cannot be caught, so the process gets no chance to clean up. If it has already
        // exited, its id stays reserved until WaitFor collects it, and the signal reaches no other
        // process.
        kill(killed, SIGKILL);
        WaitFor(killed);
        const int survivorCode = WaitFor(survivor);
        // 0 when the survivor installed or found the game installed, 2 when it was refused, for
        // example because the other still held the lock.
        EXPECT_TRUE(survivorCode == 0 || survivorCode == 2) << row << ": exit " << survivorCode;

        Snapshot after = Take(folder.Dir());
        EXPECT_TRUE(after[kGame] == original || after[kGame] == installed) << row;
        // A missing backup is acceptable here; the check below rules it out once the executable is
        // the installed one.
        if (after.count(kBackup) != 0) {
            EXPECT_TRUE(after[kBackup] == original) << row << ": a backup that is no copy of the original";
        }
        if (after[kGame] == installed) {
            EXPECT_TRUE(after[kBackup] == original) << row << ": installed without a backup";
        }

        // Whatever the race left, install finishes the work.
        const Result again = folder.Run("install");
        EXPECT_EQ(again.code, 0) << row << ": " << again.err;
        // Only the executable and its backup are compared, so anything else the killed process
        // left in the folder does not fail the row.
        after = Take(folder.Dir());
        EXPECT_TRUE(after[kGame] == installed) << row;
        EXPECT_TRUE(after[kBackup] == original) << row;
    }
}

}  // namespace
