// qvdict install and uninstall on game folders holding generated executables:
// every row compares the whole folder after the command with what it must be.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game_build.h"
#include "game_folder_case.h"
#include "pe_fixture.h"
#include "pe_image.h"

namespace {

namespace fs = std::filesystem;

// A Row names a starting folder, a command line and the expected outcome, and RunRows plays each
// row in a folder of its own. The expected folder is the snapshot taken after setup with the row's
// change applied, so a stray file or an unlisted change fails the row without being named. The two
// table tests cover install and uninstall this way. The last two tests call folder.Run themselves,
// one because it runs several commands on the same folder, the other because it compares the
// printed text as a whole.
struct Row {
    const char* name;
    const char* command;
    std::function<void(const GameFolderCase&)> setup;
    // The command's exit code: 0 when the work is done or there is none to do, 1 when the files
    // are not as the command needs them, 2 when it cannot run.
    int code;
    // Turns the folder before the command into the folder after it; null: unchanged.
    std::function<void(Snapshot&)> change;
    const char* out;  // fragments of what the command prints, "" for none
    const char* err;
    const char* operand = nullptr;  // the path given, relative to the folder; null: the folder
};

// "install --exe NAME": the command and its options.
std::vector<std::string> Words(const std::string& line) {
    // Splits at white space and knows no quotes, so an option's value in a row cannot contain a
    // space. "install --exe game2.EXE" gives three words.
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

void RunRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        // The row's name also names its folder, so names within one table should differ.
        GameFolderCase folder(row.name);
        // A row without a setup runs on the folder as GameFolderCase leaves it, as the "missing
        // folder" rows do.
        if (row.setup) row.setup(folder);
        // Taken after setup and before the command, so `change` has to state only what the command
        // itself does.
        Snapshot expected = Take(folder.Dir());
        if (row.change) row.change(expected);
        // An empty string stands for the folder itself. The operand "Game.exe" gives the path of
        // the executable in it, and "missing" a path where nothing exists.
        const std::string dir = row.operand != nullptr ? (folder.Dir() / row.operand).string() : "";
        const std::vector<std::string> words = Words(row.command);
        // The first word is the command and the rest are its options, so a row's command must hold
        // at least one word.
        const Result result = folder.Run(words[0], std::vector<std::string>(words.begin() + 1, words.end()), dir);
        EXPECT_EQ(result.code, row.code) << row.name << "\nout: " << result.out << "err: " << result.err;
        // Searching for "" succeeds at position 0, so an empty `out` fragment accepts any output.
        EXPECT_NE(result.out.find(row.out), std::string::npos) << row.name << ": " << result.out;
        EXPECT_NE(result.err.find(row.err), std::string::npos) << row.name << ": " << result.err;
        // For errors, "" is strict: the command must have printed nothing there, so an unexpected
        // warning fails the row.
        if (*row.err == '\0') {
            EXPECT_EQ(result.err, "") << row.name;
        }
        const Snapshot after = Take(folder.Dir());
        EXPECT_TRUE(after == expected) << row.name << "\nexpected:" << Describe(expected) << "\nfound:   " << Describe(after);
    }
}

// Does the same as a null `change`, but says in the table that the folder must stay as it was.
void Unchanged(Snapshot&) {}

#ifdef _WIN32
// Ends at the quote that opens the path, because the path differs from run to run. The suggested
// command, and its quote, depend on the platform.
constexpr char kReadOnlyFix[] = "Game.exe is read-only: clear the mark (attrib -r \"";
#else
constexpr char kReadOnlyFix[] = "Game.exe is read-only: clear the mark (chmod u+w '";
#endif

TEST(QvdictInstall, InstallsOnlyAKnownBuildAndChangesNothingElse) {
    const Bytes original = Original();
    const Bytes withChecksum = Original([](PeFixture& f) { f.checksum = true; });
    // Makes the change a successful install causes: the executable becomes its installed form and
    // the backup holds the former bytes. The inner lambda copies `from` because it is stored in
    // the row and called later by RunRows.
    auto installs = [](const Bytes& from) {
        return [from](Snapshot& s) {
            s[kGame] = Installed(from);
            s[kBackup] = from;
        };
    };
    const std::vector<Row> rows = {
        {"known build", "install", [&](const GameFolderCase& f) { Base(f, original); }, 0, installs(original),
         "installed: Game.exe now loads qorvan.dll in place of DSOUND.dll", ""},
        {"checksum present", "install", [&](const GameFolderCase& f) { Base(f, withChecksum); }, 0,
         installs(withChecksum), "installed:", ""},
        {"without qorvan.dll", "install", [&](const GameFolderCase& f) { f.Write(kGame, original); }, 2, Unchanged,
         "Game.exe: the original release", "qorvan.dll is not in"},
        {"the executable's path given", "install", [&](const GameFolderCase& f) { Base(f, original); }, 0,
         installs(original), "installed: Game.exe now loads qorvan.dll", "", "Game.exe"},
        {"an older backup replaced when asked", "install --replace-backup",
         [&](const GameFolderCase& f) { Base(f, original); f.Write(kBackup, Text("an older original")); }, 0,
         installs(original),
         "replacing Game.exe.qorvan-backup (17 bytes, an older original) by a copy of Game.exe as it is now", ""},
        {"an equal backup there", "install",
         [&](const GameFolderCase& f) { Base(f, original); f.Write(kBackup, original); }, 0,
         [&](Snapshot& s) { s[kGame] = Installed(original); }, "installed:", ""},
        {"other programs beside it", "install",
         [&](const GameFolderCase& f) {
             Base(f, original);
             f.Write("setup.exe", Text("MZ not much of a program"));
             // A readable executable without the fixture's last import, and with its ending in
             // capitals. The search must put it among the other programs: taken for a second game,
             // it would make install stop and ask for --exe.
             f.Write("config.EXE", Original([](PeFixture& p) { p.imports.pop_back(); }));
         },
         0, installs(original), "installed:", ""},
        {"installed already", "install",
         [&](const GameFolderCase& f) { Base(f, Installed(original)); f.Write(kBackup, original); }, 0, Unchanged,
         "already installed: Game.exe loads qorvan.dll; nothing changed", ""},
        {"call site reaching elsewhere", "install",
         [&](const GameFolderCase& f) {
             Base(f, Original([](PeFixture& p) {
                      // Encodes a call that lands 0x40 past the expected routine, at 0x404340 in
                      // place of 0x404300. The opcode E8 stays right, so the check has to look at
                      // the call's target and not only at its first byte.
                      uint8_t call[kCallRel32Bytes];
                      EncodeTextCall(kGameBuild, kGameBuild.hostTextRoutine + 0x40, call);
                      // Poke is given an offset from the image base: 0x401A00 - 0x400000 = 0x1A00.
                      p.Poke(kGameBuild.textCallSite - kGameBuild.imageBase, Bytes(call, call + kCallRel32Bytes));
                  }));
         },
         1, Unchanged, "differs: text call site 0x401A00: expected E8, a call to 0x404300, found E8, a call to 0x404340",
         "differs from every known build; nothing changed"},
        {"slots other imports", "install",
         [&](const GameFolderCase& f) {
             // Changes only the function's name; the DLL and the slot's address stay, so the check
             // must compare the name as well.
             Base(f, Original([](PeFixture& p) { p.imports[1].functions[0] = {"MessageBoxW", 0}; }));
         },
         1, Unchanged, "differs: import slot 0x46E2C0: expected user32.dll!MessageBoxA in a writable section, found "
                       "user32.dll!MessageBoxW in .data", "nothing changed"},
        {"image base elsewhere", "install",
         [&](const GameFolderCase& f) { Base(f, Original([](PeFixture& p) { p.imageBase = 0x1000000; })); }, 1,
         Unchanged, "differs: image base: expected 0x400000, found 0x1000000", "nothing changed"},
        {"relocations needed", "install",
         [&](const GameFolderCase& f) {
             // All three settings work together: relocations present, not marked as stripped, and
             // a dynamic base let Windows load the image at another address, where the fixed
             // addresses of the build would not hold.
             Base(f, Original([](PeFixture& p) {
                      p.fileCharacteristics &= ~kPeFileRelocsStripped;
                      p.dllCharacteristics = kPeDllDynamicBase;
                      p.relocations = true;
                  }));
         },
         1, Unchanged, "differs: load address", "nothing changed"},
        {"64-bit", "install",
         [&](const GameFolderCase& f) {
             // Refused while the search looks for a game, before any build check is printed, hence
             // exit code 2 and not 1.
             Base(f, Original([](PeFixture& p) {
                      p.pe32Plus = true;
                      p.machine = kPeMachineAmd64;
                      p.imports.clear();
                  }));
         },
         2, Unchanged, "", "Game.exe: a 64-bit executable"},
        {"truncated", "install",
         [&](const GameFolderCase& f) { Base(f, Bytes(original.begin(), original.begin() + original.size() / 2)); },
         2, Unchanged, "", "Game.exe: cut short: "},
        {"not a PE", "install", [&](const GameFolderCase& f) { Base(f, Text("#!/bin/sh\necho game\n")); }, 2,
         Unchanged, "", "Game.exe: not a Windows executable"},
        {"no executable", "install", [&](const GameFolderCase& f) { f.Write("readme.txt", Text("x")); }, 2, Unchanged,
         "", "no game executable here"},
        {"two games", "install",
         [&](const GameFolderCase& f) { Base(f, original); f.Write("Game2.exe", original); }, 2, Unchanged, "",
         "more than one executable imports the game's sound device:\n  Game.exe (the original release)\n"
         "  Game2.exe (the original release)\nchoose one with --exe NAME"},
        {"two games, one chosen", "install --exe game2.EXE",
         [&](const GameFolderCase& f) { Base(f, original); f.Write("Game2.exe", original); }, 0,
         [&](Snapshot& s) {
             // The option says game2.EXE, yet the files keep the spelling found on disk, since
             // names are matched ignoring case. Game.exe does not appear in the change, so it must
             // stay as it was.
             s["Game2.exe"] = Installed(original);
             s["Game2.exe.qorvan-backup"] = original;
         },
         "installed: Game2.exe now loads qorvan.dll", ""},
        {"the chosen one is no game", "install --exe readme.txt", [&](const GameFolderCase& f) { Base(f, original); },
         2, Unchanged, "", "readme.txt in "},
        {"its sound DLL name shared with another import", "install",
         [&](const GameFolderCase& f) {
             // Adds a second import of DSOUND.dll by ordinal 2. At this point it still has a name
             // string of its own.
             Bytes shared = Original([](PeFixture& p) { p.imports.push_back({"DSOUND.dll", {{"", 2}}}); });
             PeImage image;
             ReadPeImage(shared.data(), shared.size(), &image);
             // Points the last import's name at the string of the one before it, the game's own
             // sound import. The image is parsed first because the address of that string is only
             // known once the fixture is built.
             SetImportNameRva(&shared, image.imports.size() - 1, image.imports[image.imports.size() - 2].nameRva);
             Base(f, shared);
         },
         1, Unchanged, "", "the name DSOUND.dll of its sound import cannot be rewritten alone: its name string is "
                           "also the name of another import of DSOUND.dll"},
        {"a folder where the backup goes", "install",
         [&](const GameFolderCase& f) {
             // The game is complete apart from this, so the folder in the backup's place is what
             // install must stop at.
             Base(f, original);
             fs::create_directory(f.Dir() / kBackup);
         },
         2, Unchanged, "", "Game.exe.qorvan-backup is there but is not a plain file"},
        {"read-only executable", "install",
         [&](const GameFolderCase& f) { Base(f, original); SetReadOnly(f.Dir() / kGame, true); }, 2, Unchanged,
         "Game.exe: the original release", kReadOnlyFix},
        {"another backup there", "install",
         [&](const GameFolderCase& f) { Base(f, original); f.Write(kBackup, Text("an older original")); }, 2,
         Unchanged, "",
         "Game.exe.qorvan-backup is there from an earlier install and is not a copy of Game.exe (17 bytes, Game.exe "},
        {"missing folder", "install", nullptr, 2, Unchanged, "", "no such folder", "missing"},
    };
    // The setups and changes refer to `original` and `withChecksum` by reference, so the rows have
    // to run while both are in scope.
    RunRows(rows);
}

TEST(QvdictInstall, UninstallRestoresTheOriginalOnlyWhenNothingChangedSince) {
    // With a checksum in the header, a restored executable is equal only if its checksum is back
    // to the old value too.
    const Bytes original = Original([](PeFixture& f) { f.checksum = true; });
    const std::vector<Row> rows = {
        {"installed", "uninstall",
         [&](const GameFolderCase& f) { Base(f, Installed(original)); f.Write(kBackup, original); }, 0,
         [&](Snapshot& s) {
             // A successful uninstall also takes the backup away, so both entries change.
             s[kGame] = original;
             s.erase(kBackup);
         },
         "uninstalled: Game.exe restored from Game.exe.qorvan-backup, and loads DSOUND.dll again", ""},
        {"not installed", "uninstall", [&](const GameFolderCase& f) { Base(f, original); }, 0, Unchanged,
         "not installed: Game.exe loads DSOUND.dll; nothing changed", ""},
        {"the executable's path given", "uninstall",
         [&](const GameFolderCase& f) { Base(f, Installed(original)); f.Write(kBackup, original); }, 0,
         [&](Snapshot& s) {
             // Giving the executable's path must have the same effect as giving its folder.
             s[kGame] = original;
             s.erase(kBackup);
         },
         "uninstalled: Game.exe restored", "", "Game.exe"},
        {"a game update replaced the installed executable", "uninstall",
         [&](const GameFolderCase& f) {
             // Changes one code byte of an original, as an update might. The file still loads
             // DSOUND.dll and so counts as not installed, but the backup no longer matches it.
             // Uninstall must keep both and report this with exit code 1, as restoring would undo
             // the update.
             Base(f, Original([](PeFixture& p) { p.sections[0].bytes[0] = 0x90; }));
             f.Write(kBackup, original);
         },
         1, Unchanged, "not installed: Game.exe loads DSOUND.dll; nothing changed",
         "Game.exe.qorvan-backup is left from an earlier install and is not a copy of Game.exe"},
        {"a copy of the executable left as backup", "uninstall",
         [&](const GameFolderCase& f) { Base(f, original); f.Write(kBackup, original); }, 0, Unchanged,
         "Game.exe.qorvan-backup is a copy of Game.exe, left by an earlier install; it may be deleted", ""},
        {"a folder where the backup was", "uninstall",
         [&](const GameFolderCase& f) {
             // The executable is an installed one, so uninstall goes on to the backup and must
             // refuse it there.
             Base(f, Installed(original));
             fs::create_directory(f.Dir() / kBackup);
         },
         2, Unchanged, "", "Game.exe.qorvan-backup cannot be read: not a plain file"},
        {"changed since install", "uninstall",
         [&](const GameFolderCase& f) {
             Bytes updated = Installed(original);
             // XOR with a value other than zero always changes the byte. The file still counts as
             // installed but is no longer what install wrote, so putting the backup back would
             // discard the change.
             updated[updated.size() - 1] ^= 0x55;
             Base(f, updated);
             f.Write(kBackup, original);
         },
         1, Unchanged, "", "Game.exe changed since qvdict install"},
        {"backup of another build", "uninstall",
         [&](const GameFolderCase& f) {
             Base(f, Installed(original));
             // The backup is a readable executable, but its image base fits no known build.
             // Uninstall must check what it is about to restore, not only that a backup exists.
             f.Write(kBackup, Original([](PeFixture& p) { p.imageBase = 0x1000000; }));
         },
         2, Unchanged, "", "is not an original executable of a known build"},
        {"backup gone", "uninstall", [&](const GameFolderCase& f) { Base(f, Installed(original)); }, 2, Unchanged, "",
         "Game.exe.qorvan-backup is missing"},
        {"read-only executable", "uninstall",
         [&](const GameFolderCase& f) {
             // Both files are as install leaves them, so the read-only mark set below is the only
             // obstacle.
             Base(f, Installed(original));
             f.Write(kBackup, original);
             SetReadOnly(f.Dir() / kGame, true);
         },
         2, Unchanged, "", kReadOnlyFix},
        {"truncated", "uninstall",
         [&](const GameFolderCase& f) { Base(f, Bytes(original.begin(), original.begin() + 100)); }, 2, Unchanged, "",
         "cut short"},
        {"missing folder", "uninstall", nullptr, 2, Unchanged, "", "no such folder", "missing"},
    };
    // As in the install table, the rows hold references to `original`, so they run before it goes
    // out of scope.
    RunRows(rows);
}

// The player's round trip: install, install again, uninstall, each step's
// folder as it must be, ending byte for byte where it began.
TEST(QvdictInstall, InstallTwiceThenUninstallEndsWhereItBegan) {
    // Run without and with a checksum, since install has one more field to keep right when the
    // header carries one.
    for (const bool checksum : {false, true}) {
        GameFolderCase folder(checksum ? "round-trip-checksum" : "round-trip");
        const Bytes original = Original([&](PeFixture& f) { f.checksum = checksum; });
        Base(folder, original);
        const Snapshot start = Take(folder.Dir());

        Result result = folder.Run("install");
        ASSERT_EQ(result.code, 0) << result.err;
        const Snapshot installed = Take(folder.Dir());
        EXPECT_EQ(installed.at(kBackup), original);
        EXPECT_NE(installed.at(kGame), original);
        // Exactly one entry more, the backup: a temporary file left behind would fail here.
        EXPECT_EQ(installed.size(), start.size() + 1) << Describe(installed);

        // The second install must recognise its own result. Treating it as an original would put
        // the changed executable in the backup and lose the way back.
        result = folder.Run("install");
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_NE(result.out.find("already installed"), std::string::npos) << result.out;
        EXPECT_TRUE(Take(folder.Dir()) == installed) << Describe(Take(folder.Dir()));

        result = folder.Run("uninstall");
        EXPECT_EQ(result.code, 0) << result.err;
        // Compares the whole folder, so the backup must be gone as well as the executable
        // restored.
        EXPECT_TRUE(Take(folder.Dir()) == start) << Describe(Take(folder.Dir()));

        // With nothing left to undo, uninstall must succeed without needing a backup.
        result = folder.Run("uninstall");
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_NE(result.out.find("not installed"), std::string::npos) << result.out;
        EXPECT_TRUE(Take(folder.Dir()) == start);
    }
}

TEST(QvdictInstall, RefusalListsEveryCheck) {
    GameFolderCase folder("every-check");
    // Only the image base is wrong, so the other lines must still come out as ok: checking does
    // not stop at the first difference.
    Base(folder, Original([](PeFixture& f) { f.imageBase = 0x1000000; }));
    const Result result = folder.Run("install");
    EXPECT_EQ(result.code, 1);
    // In the order the command prints them, with the verdict before the checks. A check added,
    // removed or reordered needs the same change here.
    const char* const kLines[] = {
        "Game.exe: not a build of the game this translation knows\n",
        "  ok: sound device import: DSOUND.dll ordinal 1\n",
        "  differs: image base: expected 0x400000, found 0x1000000\n",
        "  ok: load address: fixed\n",
        "  ok: code 0x401000-0x453000: in .text\n",
        "  ok: text call site 0x401A00: E8, a call to 0x404300\n",
        "  ok: import slot 0x46E2C0: user32.dll!MessageBoxA in .data\n",
        "  ok: import slot 0x46E2C4: user32.dll!PeekMessageA in .data\n",
    };
    std::string expected;
    for (const char* line : kLines) expected += line;
    // Compared for equality and not as a fragment, so an extra or repeated line fails too.
    EXPECT_EQ(result.out, expected);
}

}  // namespace
