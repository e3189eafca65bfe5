// qvdict doctor on generated game folders: each row breaks one thing, and
// exactly the lines of that thing stop being ok; the folder never changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "comparison_text.h"
#include "dictionary_files.h"
#include "game_build.h"
#include "comparison_pairs.h"
#include "game_folder_case.h"
#include "journal_core.h"
#include "json_test_support.h"
#include "ogg_voice.h"
#include "pe_fixture.h"
#include "pe_image.h"
#include "product_version.h"
#include "secdic.h"
#include "stand_in_build.h"

namespace {

// Runs qvdict's doctor over generated game folders and compares its report and exit code with what
// each folder should give. AllWell builds a healthy folder, and a row's setup damages it. Lines
// then splits the printed report by check, so that the checks a row names can be compared and the
// rest required to be ok. Exit code 0 goes with reports of ok and warning lines, 1 with an error
// line, and 2 with a folder that cannot be examined. Further tests cover a choice between two
// build records, the JSON report, and the executable's path given instead of the folder.
Bytes Image(const std::vector<std::pair<std::string, std::string>>& pairs) { return Text(ImageOf(pairs)); }

// One channel of 22050 samples at 22050 Hz, so exactly 1.0 s. Encoding happens on the first call,
// and later rows share the same bytes.
const Bytes& MonoVoice() {
    static const Bytes voice = EncodeTestVoice(1, 22050, 22050);
    return voice;
}

// Two channels of 220500 samples at 44100 Hz make 5.0 s. With MonoVoice that gives the 6.0 s total
// in the "all well" row, so a change to either length has to be carried over there.
const Bytes& StereoVoice() {
    static const Bytes voice = EncodeTestVoice(2, 44100, 220500);
    return voice;
}

// A folder where everything is as it should be: installed, every DLL, the
// translations, an image, a journal and two voices.
void AllWell(const GameFolderCase& folder) {
    // The installed executable and the backup both come from these bytes. Doctor compares the two,
    // so building them from different originals would turn the "installed" line into a warning or
    // an error.
    const Bytes original = Original();
    Base(folder, Installed(original));
    folder.Write(kBackup, original);
    folder.Write(kVoiceDll, OurDll(kVoiceDll));
    folder.Write(kHookingDll, OurDll(kHookingDll));
    // One file with two pairs, which is the "1 file, 2 pairs kept" of the first row. Rows that add
    // a file count on from these numbers.
    folder.Write("mes_chs/a.txt", Text(Pair("おはよう", "早上好") + Pair("さようなら", "再见")));
    folder.Write(kImageFileName, Image({{"こんにちは", "你好"}}));
    // Three pairs, the first of them repeated, under a line that starts with a semicolon. Doctor
    // reports 2 records: the repeat is counted once and the semicolon line not at all.
    folder.Write(kJournalFileName, Text("; run\r\n" + Pair("一行目", "") + Pair("二行目", "") + Pair("一行目", "")));
    folder.Write("voice/a001.ogg", MonoVoice());
    folder.Write("voice/sub/b001.ogg", StereoVoice());
}

#ifdef _WIN32
// The character that opens a quoted path in a suggested command, which differs between the Windows
// shell and the others.
constexpr char kQuote = '"';
#else
constexpr char kQuote = '\'';
#endif

// One check of the report as Lines stores it, where the name of the check is the map key.
struct Line {
    std::string level, message;  // message with its detail and advice lines
};

// "LEVEL: CHECK: message" lines, each with the indented lines below it.
std::map<std::string, Line> Lines(const std::string& out) {
    std::map<std::string, Line> lines;
    std::istringstream in(out);
    // Points at the entry that indented lines continue. Inserting into a std::map leaves its
    // elements where they are, so the pointer stays good as more checks are added.
    Line* last = nullptr;
    for (std::string text; std::getline(in, text);) {
        // Continuation lines lose their four spaces and are joined with a newline, so an expected
        // fragment can span several lines or begin with "\n" to demand the start of a new one.
        if (text.compare(0, 4, "    ") == 0 && last != nullptr) {
            last->message += "\n" + text.substr(4);
            continue;
        }
        // Only the first two separators split the line, because messages hold colons too. In "ok:
        // executable: Game.exe: the original release" they stand at 2 and 14, which gives the
        // level "ok", the check "executable" and everything from position 16 on as the message.
        const std::size_t level = text.find(": ");
        // Without a first separator the search must not go on: npos + 2 wraps round to 1 and would
        // look for a separator in the wrong place.
        const std::size_t check = level == std::string::npos ? level : text.find(": ", level + 2);
        if (check == std::string::npos) continue;
        // Indexing creates the entry on first sight. If a check were printed twice, the later line
        // would replace the earlier one.
        last = &lines[text.substr(level + 2, check - level - 2)];
        *last = {text.substr(0, level), text.substr(check + 2)};
    }
    return lines;
}

// A check that a row expects to find, with its exact level and a part of its message. The fragment
// may stand anywhere in the message, so text that varies can be left out.
struct Expected {
    std::string check, level, fragment;
};

TEST(QvdictDoctor, NamesWhatIsWrongAndWhatToDo) {
    // To add a case, start its setup from AllWell, change one thing, and list each check whose
    // level changes. A check that is not listed has to come out ok or not appear.
    const struct {
        const char* name;
        // Holds either AllWell itself or a lambda that calls it first.
        std::function<void(const GameFolderCase&)> setup;
        int code;
        std::vector<Expected> expected;  // every other line must be ok
    } kRows[] = {
        {"all well", AllWell, 0,
         {{"executable", "ok", "Game.exe: the original release"},
          {"installed", "ok", "yes: Game.exe loads qorvan.dll"},
          {"qorvan.dll", "ok", std::string(kProductName) + " " + kProductVersion + ", exporting ordinal 1"},
          {"voice module", "ok", std::string("sonvex.dll ") + kProductVersion + " and madchook.dll " + kProductVersion +
                                     " present"},
          {"mes_chs", "ok", "1 file, 2 pairs kept, 0 errors, 0 warnings"},
          {"mes_chs.bin", "ok", "1 entries"},
          {"text_jp.txt", "ok", "2 records"},
          {"voices", "ok", "2 of 2 decode whole (6.0 s in all; 1 of 1 channel, 22050 Hz; 1 of 2 channels, 44100 Hz)"}}},
        {"not installed", [](const GameFolderCase& f) {
             AllWell(f);
             // Puts the untouched original over the installed executable and leaves the backup, as
             // if the game had never been changed. The expected fragment stops at the opening
             // quote, so the folder's path is not compared.
             f.Write(kGame, Original());
         }, 1,
         {{"installed", "error",
           std::string("no: Game.exe loads DSOUND.dll, so qorvan.dll never starts\nwhat to do: run qvdict install ") +
               kQuote}}},
        {"a game update replaced the installed executable", [](const GameFolderCase& f) {
             AllWell(f);
             // Changes one byte of the first section. The "executable" line still has to be ok, so
             // the file counts as a known build, while the backup no longer matches it. That
             // mismatch separates an update from a plain "not installed".
             f.Write(kGame, Original([](PeFixture& p) { p.sections[0].bytes[0] = 0x90; }));
         }, 1,
         {{"installed", "error",
           "Game.exe.qorvan-backup is left from an earlier install but is not a copy of it: a game update has most "
           "likely replaced the installed executable\nwhat to do: to translate the updated game, keeping a copy of "
           "it in place of that backup, run qvdict install --replace-backup "}}},
        {"a backup that is not the original", [](const GameFolderCase& f) {
             AllWell(f);
             // The game still starts with a wrong backup and only uninstall is affected, hence a
             // warning and exit code 0.
             f.Write(kBackup, Text("something else"));
         }, 0,
         {{"installed", "warning", "yes, but Game.exe.qorvan-backup is not the original of Game.exe: uninstall will "
                                   "refuse"}}},
        {"two games", [](const GameFolderCase& f) {
             AllWell(f);
             // A second, equally valid executable leaves doctor without a choice. The fragment
             // also fixes the order of the two names, which FindGameExecutables sorts.
             f.Write("Game2.exe", Original());
         }, 1,
         {{"executable", "error", "more than one executable imports the game's sound device\nGame.exe\nGame2.exe\n"
                                  "what to do: choose one with --exe NAME, for instance qvdict install --exe "}}},
        {"installed without backup", [](const GameFolderCase& f) {
             AllWell(f);
             // As with a wrong backup, the missing one does not stop the installed game, so this
             // too is only a warning.
             std::filesystem::remove(f.Dir() / kBackup);
         }, 0,
         {{"installed", "warning", "Game.exe.qorvan-backup is missing"}}},
        {"unknown build", [](const GameFolderCase& f) {
             AllWell(f);
             // The change is made before Installed runs, so the import check still passes and the
             // image base is what differs. The fragment shows that passing checks are listed along
             // with the failing one.
             f.Write(kGame, Installed(Original([](PeFixture& p) { p.imageBase = 0x1000000; })));
         }, 1, {{"executable", "error", "not a build of the game this translation knows\n"
                                          "ok: sound device import: qorvan.dll ordinal 1\n"
                                          "differs: image base: expected 0x400000, found 0x1000000"}}},
        {"no executable", [](const GameFolderCase& f) {
             AllWell(f);
             // The backup stays in the folder but is no substitute: its name ends in
             // .qorvan-backup, so the search for .exe files passes over it.
             std::filesystem::remove(f.Dir() / kGame);
         }, 1,
         {{"executable", "error", "no game executable in the folder"}}},
        {"qorvan.dll missing", [](const GameFolderCase& f) {
             AllWell(f);
             std::filesystem::remove(f.Dir() / kTranslationDll);
         }, 1,
         {{"qorvan.dll", "error", "missing: the installed game does not start\nwhat to do: copy the 32-bit qorvan.dll"}}},
        {"qorvan.dll 64-bit", [](const GameFolderCase& f) {
             AllWell(f);
             PeFixture dll = DllFixture(1);
             // The header format and the machine field are set together, so that the fixture is a
             // consistent 64-bit DLL and is refused for that alone.
             dll.pe32Plus = true;
             dll.machine = kPeMachineAmd64;
             dll.exports.clear();
             f.Write(kTranslationDll, BuildPe(dll));
         }, 1, {{"qorvan.dll", "error", "a 64-bit DLL"}}},
        {"qorvan.dll without ordinal 1", [](const GameFolderCase& f) {
             AllWell(f);
             // A genuine qorvan.dll in all but its export: ordinal 2 in place of the 1 that the
             // installed executable imports.
             f.Write(kTranslationDll, OurDll(kTranslationDll, 2));
         }, 1,
         {{"qorvan.dll", "error", "exports no ordinal 1"}}},
        // Exporting ordinal 1 is not enough: the version resource names the DLL.
        {"madchook.dll copied as qorvan.dll", [](const GameFolderCase& f) {
             AllWell(f);
             f.Write(kTranslationDll, OurDll(kHookingDll));
         }, 1,
         {{"qorvan.dll", "error",
           std::string("not qorvan.dll: it is madchook.dll of qorvan ") + kProductVersion + ", copied under another name"}}},
        {"qorvan.dll of another product", [](const GameFolderCase& f) {
             AllWell(f);
             f.Write(kTranslationDll, OurDll(kTranslationDll, 1, [](PeFixture& p) {
                 // The major number and the names are replaced. The fragment ends at "2." and so
                 // leaves the remaining parts of the version open.
                 p.version->productVersion[0] = 2;
                 p.version->strings = {{"ProductName", "Other Mod"}, {"OriginalFilename", "dsound.dll"}};
             }));
         }, 1,
         {{"qorvan.dll", "error", "it is dsound.dll of Other Mod 2."}}},
        {"qorvan.dll without version resource", [](const GameFolderCase& f) {
             AllWell(f);
             // Exports the right ordinal but has no version resource, so nothing in it names the
             // product.
             f.Write(kTranslationDll, BuildPe(DllFixture(1)));
         }, 1,
         {{"qorvan.dll", "error", "it carries no version information"}}},
        {"qorvan.dll with a damaged version resource", [](const GameFolderCase& f) {
             AllWell(f);
             Bytes dll = OurDll(kTranslationDll);
             // The length is given because the key holds zero bytes: it is "VS_V" in UTF-16, two
             // bytes a character. Without the 8 the string would end after the first "V" and match
             // far too early.
             const std::string key("V\0S\0_\0V\0", 8);
             // Overwrites the low byte of the first character, so the root key reads
             // XS_VERSION_INFO while all sizes and offsets stay as they were.
             std::search(dll.begin(), dll.end(), key.begin(), key.end())[0] = 'X';
             f.Write(kTranslationDll, dll);
         }, 1,
         {{"qorvan.dll", "error", "the version resource: its root is \"XS_VERSION_INFO\""}}},
        {"qorvan.dll of another release", [](const GameFolderCase& f) {
             AllWell(f);
             f.Write(kTranslationDll, OurDll(kTranslationDll, 1, [](PeFixture& p) {
                 // Only the first two parts change, so the third is still the current one and the
                 // expected text takes it from kProductVersionParts. The right product in another
                 // version is a warning, not an error.
                 p.version->productVersion[0] = 0;
                 p.version->productVersion[1] = 9;
             }));
         }, 0,
         {{"qorvan.dll", "warning",
           std::string("qorvan.dll is of qorvan 0.9.") + std::to_string(kProductVersionParts[2]) + ", this qvdict of " +
               kProductVersion + "\nwhat to do: use qorvan.dll, sonvex.dll and madchook.dll of the release"}}},
        {"sonvex.dll of another product", [](const GameFolderCase& f) {
             AllWell(f);
             // This DLL loads and exports ordinal 1 but does not identify itself. For the voice
             // module that is an error, since qorvan.dll would load it into the game.
             f.Write(kVoiceDll, BuildPe(DllFixture(1)));
         }, 1,
         {{"voice module", "error", "not this translation's voice module: qorvan.dll would load a stranger into the "
                                    "game\nsonvex.dll: not the sonvex.dll of qorvan"}}},
        {"madchook.dll a text", [](const GameFolderCase& f) {
             AllWell(f);
             // The fragment begins with a newline because each faulty DLL gets a detail line of
             // its own below the message.
             f.Write(kHookingDll, Text("a hooking layer"));
         }, 1,
         {{"voice module", "error", "\nmadchook.dll: not a readable DLL: no MZ header"}}},
        {"qorvan.dll an executable", [](const GameFolderCase& f) {
             AllWell(f);
             // A well-formed PE file, so it gets past the check for a readable DLL and is refused
             // for what it is. The next row stops at the earlier check with a file that has no MZ
             // header.
             f.Write(kTranslationDll, Original());
         }, 1,
         {{"qorvan.dll", "error", "not an i386 DLL"}}},
        {"qorvan.dll not a PE", [](const GameFolderCase& f) {
             AllWell(f);
             f.Write(kTranslationDll, Text("zip"));
         }, 1,
         {{"qorvan.dll", "error", "not a readable DLL: no MZ header"}}},
        {"voice module alone", [](const GameFolderCase& f) {
             AllWell(f);
             // Either half of the pair without the other is a warning, here and in the next row.
             // Both missing is ok, because the voice module is optional.
             std::filesystem::remove(f.Dir() / kHookingDll);
         }, 0,
         {{"voice module", "warning", "sonvex.dll without madchook.dll: it does not load"}}},
        {"hooking layer alone", [](const GameFolderCase& f) {
             AllWell(f);
             std::filesystem::remove(f.Dir() / kVoiceDll);
         }, 0,
         {{"voice module", "warning", "madchook.dll without sonvex.dll: it has no effect"}}},
        {"neither", [](const GameFolderCase& f) {
             AllWell(f);
             std::filesystem::remove(f.Dir() / kHookingDll);
             std::filesystem::remove(f.Dir() / kVoiceDll);
         }, 0, {{"voice module", "ok", "absent: the game's own voices"}}},
        {"translations with errors", [](const GameFolderCase& f) {
             AllWell(f);
             // A pair without a translation is an error here but is still kept, so the count goes
             // from 2 to 3. The journal holds such pairs as a matter of course and stays ok.
             f.Write("mes_chs/b.txt", Text(Pair("線", "")));
         }, 1,
         {{"mes_chs", "error", "2 files, 3 pairs kept, 1 error, 0 warnings\nwhat to do: run qvdict check"}}},
        {"only the image", [](const GameFolderCase& f) {
             AllWell(f);
             // Takes away the text files and leaves the image, which can translate alone, so
             // doctor only warns.
             std::filesystem::remove_all(f.Dir() / kComparisonFolder);
         }, 0,
         {{"mes_chs", "warning", "no mes_chs/*.txt: only mes_chs.bin translates"}}},
        {"nothing to translate", [](const GameFolderCase& f) {
             AllWell(f);
             // With the image gone as well nothing is left to translate from. The error falls on
             // mes_chs alone, since the image is optional and its absence stays ok.
             std::filesystem::remove_all(f.Dir() / kComparisonFolder);
             std::filesystem::remove(f.Dir() / kImageFileName);
         }, 1, {{"mes_chs", "error", "nothing translates"}, {"mes_chs.bin", "ok", "absent (optional)"}}},
        {"image damaged", [](const GameFolderCase& f) {
             AllWell(f);
             Bytes image = Image({{"こんにちは", "你好"}});
             // The image of this one pair is 28 bytes long, so seven more give the "last 7 of 35
             // bytes". The entry in front of them still counts as read.
             image.insert(image.end(), 7, 0xEE);
             f.Write(kImageFileName, image);
         }, 1, {{"mes_chs.bin", "error", "damaged: the game reads 1 entries and ignores the last 7 of 35 bytes"}}},
        {"voice damaged", [](const GameFolderCase& f) {
             AllWell(f);
             // The stream still opens and fails partway through decoding, so it is found only by
             // decoding the voice whole. The fragment stops before the position, which depends on
             // the encoder.
             f.Write("voice/sub/b001.ogg", DamageMiddlePage(StereoVoice()));
         }, 1,
         {{"voices", "error", "\nvoice/sub/b001.ogg: decoding fails after "}}},
        {"voice no Ogg", [](const GameFolderCase& f) {
             AllWell(f);
             f.Write("voice/c001.ogg", Text("RIFF....WAVE"));
         }, 1,
         {{"voices", "error", "voice/c001.ogg: not an Ogg Vorbis stream libvorbisfile opens (error -132): "
                              "the game opens its own file in its place"}}},
        // Voices the module refuses: doctor reads them as it does, in bounded
        // time and memory, and says what the game plays.
        {"voice of thousands of chained streams", [](const GameFolderCase& f) {
             AllWell(f);
             // 5000 links against a limit of 16, so the refusal comes from the number of streams,
             // although each of them is a good voice.
             f.Write("voice/chain.ogg", ChainLinks(MonoVoice(), 5000));
         }, 1,
         {{"voices", "error", "voice/chain.ogg: more than the 16 chained streams a voice may hold: "
                              "the game opens its own file in its place"}}},
        {"voice of an hour of silence", [](const GameFolderCase& f) {
             AllWell(f);
             // 22050 * 3600 is 79,380,000 samples, or 158,760,000 bytes at two bytes each. The
             // limit of 64 MiB is 67,108,864 bytes, and divided by 44,100 bytes a second that is
             // the 1521.74 s in the message.
             f.Write("voice/silence.ogg", SilentVoice(1, 22050, int64_t{22050} * 3600));
         }, 1,
         {{"voices", "error", "voice/silence.ogg: states 3600.00 s, more than the 64 MiB of sound a voice may hold "
                              "(1521.74 s at 22050 Hz, 1 channel): the game opens its own file in its place"}}},
        // The module's rule, not a folder name, makes a voice.
        {"voices outside voice/", [](const GameFolderCase& f) {
             AllWell(f);
             // The first two files count as voices because "voice" is in their path, in either
             // case of letters. The other two do not: one has no "voice" in its path and the other
             // does not end in .ogg. With AllWell's two good voices that makes 2 of 4.
             f.Write("Voices2/x.ogg", Text("not Ogg"));
             f.Write("se/voice_x.ogg", Text("not Ogg"));
             f.Write("bgm/b01.ogg", Text("not Ogg, and no voice"));
             f.Write("voice/a001.ogg.bak", Text("let through"));
         }, 1,
         {{"voices", "error", "2 damaged: 2 of 4 decode whole"}}},
        {"no voices", [](const GameFolderCase& f) {
             AllWell(f);
             std::filesystem::remove_all(f.Dir() / "voice");
         }, 0,
         {{"voices", "ok", "no .ogg file with \"voice\" in its path: the game's own voices play"}}},
        {"journal read-only", [](const GameFolderCase& f) {
             AllWell(f);
             // The journal can still be read, so its own line stays ok and the fault shows up
             // under "folder writable".
             SetReadOnly(f.Dir() / kJournalFileName, true);
         }, 1,
         {{"folder writable", "error", "not every file the game writes\ntext_jp.txt is read-only"}}},
    };
    for (const auto& row : kRows) {
        GameFolderCase folder(std::string("doctor-") + row.name);
        row.setup(folder);
        // Taken after the setup and before the run, so that any difference found at the end is
        // doctor's doing.
        const Snapshot before = Take(folder.Dir());
        const Result result = folder.Run("doctor");
        EXPECT_EQ(result.code, row.code) << row.name << "\n" << result.out << result.err;
        // Findings belong on standard output even when the exit code is 1, so the error stream has
        // to stay empty.
        EXPECT_EQ(result.err, "") << row.name;
        std::map<std::string, Line> lines = Lines(result.out);
        for (const Expected& expected : row.expected) {
            const auto found = lines.find(expected.check);
            // A missing line ends the whole test here, later rows included, because the checks
            // below use the iterator.
            ASSERT_NE(found, lines.end()) << row.name << ": no line " << expected.check << "\n" << result.out;
            EXPECT_EQ(found->second.level, expected.level) << row.name << ": " << expected.check;
            EXPECT_NE(found->second.message.find(expected.fragment), std::string::npos)
                << row.name << ": " << expected.check << ": " << found->second.message;
            // Removing each line once it is checked leaves the unexpected ones for the loop below.
            // It also means that a row can list a check only once.
            lines.erase(found);
        }
        for (const auto& other : lines) {
            EXPECT_EQ(other.second.level, "ok") << row.name << ": " << other.first << ": " << other.second.message;
        }
        EXPECT_TRUE(Take(folder.Dir()) == before) << row.name << ": the folder changed: " << Describe(Take(folder.Dir()));
    }
}

// Given two records, install and doctor take the one the executable holds:
// the stand-in's slots and call site checked, its sound ordinal asked of
// qorvan.dll, and nothing of the other record.
TEST(QvdictDoctor, InstallAndDoctorTakeTheRecordOfTheBuildFound) {
    const struct {
        const char* name;
        // A reference rather than a copy, so that comparing addresses further down tells which
        // record a row uses.
        const GameBuild& build;
        uint16_t exported;  // by qorvan.dll
        int doctorCode;
        std::string executable, dll;  // doctor's lines
    } kRows[] = {
        {"the known build", kStandInBuilds[0], 1, 0, "Game.exe: the original release", "exporting ordinal 1"},
        {"the stand-in", kStandInBuild, 2, 0, "Game.exe: a stand-in build", "exporting ordinal 2"},
        {"the stand-in, qorvan.dll of the known build", kStandInBuild, 1, 1, "Game.exe: a stand-in build",
         "exports no ordinal 2"},
    };
    for (const auto& row : kRows) {
        GameFolderCase folder(std::string("two-builds-") + row.name);
        // The fixture is built from the row's own record, so it satisfies that record's checks.
        const Bytes original = BuildPe(GameExecutableFixture(row.build));
        Base(folder, original);
        // Replaces the DLL that Base supplies with one exporting the row's ordinal. In the third
        // row it does not fit the build, yet install still succeeds there and doctor is the one to
        // report it.
        folder.Write(kTranslationDll, OurDll(kTranslationDll, row.exported));
        folder.Write("mes_chs/a.txt", Text(Pair("おはよう", "早上好")));
        const Result install = folder.Run("install", {}, "", kTwoBuilds);
        EXPECT_EQ(install.code, 0) << row.name << "\n" << install.out << install.err;
        // Installed works on the same original, so this compares the whole file with the expected
        // result, not just the changed import.
        EXPECT_TRUE(Take(folder.Dir())[kGame] == Installed(original)) << row.name;
        const Result doctor = folder.Run("doctor", {}, "", kTwoBuilds);
        EXPECT_EQ(doctor.code, row.doctorCode) << row.name << "\n" << doctor.out;
        const std::map<std::string, Line> lines = Lines(doctor.out);
        // Gives a placeholder for a check that was not printed, so the comparison fails with a
        // readable text instead of dereferencing the end of the map.
        const auto message = [&](const char* check) {
            const auto found = lines.find(check);
            return found == lines.end() ? std::string("(no line)") : found->second.message;
        };
        EXPECT_NE(message("executable").find(row.executable), std::string::npos) << row.name << ": " << message("executable");
        EXPECT_NE(message("qorvan.dll").find(row.dll), std::string::npos) << row.name << ": " << message("qorvan.dll");
        EXPECT_NE(message("installed").find("yes"), std::string::npos) << row.name << ": " << message("installed");
        // Among the known builds alone the stand-in is no game at all.
        if (&row.build == &kStandInBuild) {
            // This has to come before the successful uninstall, which restores the original and
            // would leave nothing to refuse. Exit code 2 says that the command could not work on
            // the folder.
            EXPECT_EQ(folder.Run("uninstall").code, 2) << row.name;
            EXPECT_EQ(folder.Run("uninstall", {}, "", kTwoBuilds).code, 0) << row.name;
            // Uninstalling must bring back the original byte for byte.
            EXPECT_TRUE(Take(folder.Dir())[kGame] == original) << row.name;
        }
    }
}

// Covers the machine-readable report on a folder with one bad voice, so that both an ok check and
// a failing one with details and a fix can be looked at.
TEST(QvdictDoctor, JsonCarriesEveryCheckAndVoice) {
    GameFolderCase folder("doctor-json");
    AllWell(folder);
    // A third voice next to AllWell's two good ones, hence "1 damaged: 2 of 3".
    folder.Write("voice/c001.ogg", DamageMiddlePage(StereoVoice()));
    const Result result = folder.Run("doctor", {"--json"});
    EXPECT_EQ(result.code, 1) << result.err;
    nlohmann::json report = ParsedJson(result.out);
    nlohmann::json executable = RowWhere(report["checks"], "check", "executable");
    EXPECT_EQ(executable["level"], "ok") << result.out;
    EXPECT_EQ(executable["message"], "Game.exe: the original release") << result.out;
    // A check with nothing to add still carries an empty array, so readers of the report can loop
    // over it without a test.
    EXPECT_EQ(executable["details"], nlohmann::json::array()) << result.out;
    nlohmann::json voices = RowWhere(report["checks"], "check", "voices");
    EXPECT_EQ(voices["level"], "error") << result.out;
    // With a start position of 0, rfind matches only at the beginning, so this tests how the
    // message starts.
    EXPECT_EQ(voices.value("message", "").rfind("1 damaged: 2 of 3 decode whole", 0), 0u) << result.out;
    EXPECT_EQ(voices["fix"], "replace the damaged voices with good copies") << result.out;
    // Stops the test before the first detail is read if there is none.
    ASSERT_TRUE(voices["details"].is_array() && voices["details"].size() == 1) << result.out;
    EXPECT_EQ(voices["details"][0].get<std::string>().rfind("voice/c001.ogg: decoding fails", 0), 0u) << result.out;
    // Compares the whole object: the order of keys does not matter, but a missing or extra key
    // fails.
    EXPECT_EQ(RowWhere(report["executable"], "what", "import slot 0x46E2C4"),
              nlohmann::json::parse(R"({"what": "import slot 0x46E2C4",
                                        "expected": "user32.dll!PeekMessageA in a writable section",
                                        "found": "user32.dll!PeekMessageA in .data", "ok": true})"))
        << result.out;
    EXPECT_EQ(RowWhere(report["voices"], "file", "voice/a001.ogg"),
              nlohmann::json::parse(R"({"file": "voice/a001.ogg", "channels": 1, "rate": 22050, "samples": 22050,
                                        "seconds": 1.0, "problem": ""})"))
        << result.out;
    // The length is 220500 / 44100, which is exactly 5.0 in floating point, so a plain comparison
    // is enough.
    nlohmann::json stereo = RowWhere(report["voices"], "file", "voice/sub/b001.ogg");
    EXPECT_EQ(stereo["channels"], 2) << result.out;
    EXPECT_EQ(stereo["rate"], 44100) << result.out;
    EXPECT_EQ(stereo["samples"], 220500) << result.out;
    EXPECT_EQ(stereo["seconds"], 5.0) << result.out;
    // Nine checks in all: the damaged voice makes "voices" the one error and leaves the other
    // eight ok.
    EXPECT_EQ(report["summary"], nlohmann::json::parse(R"({"ok": 8, "warnings": 0, "errors": 1})")) << result.out;
}

// The two reports must be identical, so the executable's path has to lead to the same folder and
// the same choice of game.
TEST(QvdictDoctor, TakesTheExecutablesPathForItsFolder) {
    GameFolderCase folder("doctor-exe-path");
    AllWell(folder);
    const Result byFolder = folder.Run("doctor");
    const Result byExecutable = folder.Run("doctor", {}, (folder.Dir() / kGame).string());
    EXPECT_EQ(byExecutable.code, 0) << byExecutable.out << byExecutable.err;
    EXPECT_EQ(byExecutable.out, byFolder.out);
}

// The path lies inside the test folder and is never created. Code 2 and an empty standard output
// tell "could not examine" apart from a report that found errors.
TEST(QvdictDoctor, CannotRunWithoutTheFolder) {
    GameFolderCase folder("doctor-missing");
    const Result result = folder.Run("doctor", {}, (folder.Dir() / "missing").string());
    EXPECT_EQ(result.code, 2);
    EXPECT_NE(result.err.find("no such folder"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
}

}  // namespace
