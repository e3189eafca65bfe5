/*
 * Builds small executables from PeFixture descriptions, changes one thing in each and compares
 * what recognition and installation make of them with tables of expected results. The usual path
 * is fixture, change, BuildPe, then RecognizeGameExecutable on the finished bytes; some tables
 * also edit those bytes afterwards. Start-up's recognition runs over the same kind of files
 * through a read callback that stands in for the loaded image. Each row works on a file built for
 * it alone, so one change cannot hide another.
 */
#include "game_executable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "byte_order.h"
#include "game_build.h"
#include "pe_fixture.h"
#include "stand_in_build.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSectionWrite = kPeSectionWrite;

// Takes an address of the known build to the offset from its base that a fixture's Poke and
// imports expect: with a base of 0x400000, 0x401A00 becomes 0x1A00. Addresses of another build
// need that build's base, as in `patched` below.
uint32_t Rva(uint32_t address) { return address - kGameBuild.imageBase; }

GameExecutable Recognize(const Bytes& file) { return RecognizeGameExecutable(file.data(), file.size(), kKnownGameBuildList); }

// Joins the descriptions of the checks whose outcome is `ok`. An empty result means there are
// none, so comparing Names(checks, false) with "" asserts that nothing failed and prints the
// failures when something did.
std::string Names(const std::vector<ExecutableCheck>& checks, bool ok) {
    std::string names;
    for (const ExecutableCheck& check : checks) {
        if (check.ok == ok) names += (names.empty() ? "" : "; ") + DescribeCheck(check);
    }
    return names;
}

// Given two records, each executable is taken for the build all of whose
// places it holds, and a mix of the two for neither.
TEST(GameExecutable, RecognisesEachOfTwoBuildsByItsWholeRecord) {
    PeFixture mixed = GameExecutableFixture(kStandInBuild);
    mixed.imports = GameExecutableFixture(kGameBuild).imports;  // the known build's slots and ordinal
    const struct {
        const char* name;
        Bytes file;
        GameBuildList builds;
        const GameBuild* build;
        uint16_t ordinal;  // of the sound import found
    } kRows[] = {
        {"the known build", BuildPe(GameExecutableFixture(kGameBuild)), kTwoBuilds, &kStandInBuilds[0], 1},
        {"the stand-in", BuildPe(GameExecutableFixture(kStandInBuild)), kTwoBuilds, &kStandInBuild, 2},
        {"the stand-in among the known builds alone", BuildPe(GameExecutableFixture(kStandInBuild)),
         kKnownGameBuildList, nullptr, 0},
        {"the stand-in's code with the known build's slots", BuildPe(mixed), kTwoBuilds, nullptr, 1},
    };
    for (const auto& row : kRows) {
        const GameExecutable game = RecognizeGameExecutable(row.file.data(), row.file.size(), row.builds);
        // Pointers are compared, not contents: the result must be the entry of the list that was
        // passed in, which is why the known build is &kStandInBuilds[0] when kTwoBuilds is
        // searched.
        EXPECT_EQ(game.build, row.build) << row.name << ": " << (game.build ? game.build->name : "none") << "; "
                                         << Names(game.checks, false);
        if (row.ordinal == 0) {
            EXPECT_EQ(game.kind, ExecutableKind::kNotGame) << row.name;
            continue;
        }
        EXPECT_EQ(game.kind, ExecutableKind::kGame) << row.name;
        if (row.build != nullptr) {
            EXPECT_EQ(Names(game.checks, false), "") << row.name;
            // An installed file names kTranslationDll instead of the record's sound DLL and must
            // still pass the whole record; otherwise an installed game could no longer be told
            // from an unknown build.
            const std::vector<uint8_t> installed = InstalledBytes(game, row.file.data(), row.file.size());
            const GameExecutable again = RecognizeGameExecutable(installed.data(), installed.size(), row.builds);
            EXPECT_EQ(again.build, row.build) << row.name;
            EXPECT_TRUE(again.installed) << row.name;
        }
    }
}

// Start-up's recognition of the running game, over memory read from the
// fixtures' images as the loader would map them.
struct MappedImage {
    Bytes file;
    PeImage image;
    uint32_t unreadable = 0;  // an address whose page is not readable, or 0
};

// The read callback handed to RecognizeRunningBuild, with a MappedImage as its context. It returns
// false, leaving `bytes` untouched, for a range that covers the unreadable address or has bytes
// the file does not hold.
bool ReadMapped(void* context, uint32_t address, uint8_t* bytes, uint32_t count) {
    const MappedImage& mapped = *static_cast<const MappedImage*>(context);
    // Subtracting after the order test avoids an overflow of address + count. A read of 5 bytes at
    // the call site with `unreadable` 2 bytes further gives 2 < 5 and fails; a read that ends
    // before that address passes.
    if (mapped.unreadable != 0 && address <= mapped.unreadable && mapped.unreadable - address < count) return false;
    // An address below the image's base wraps to a very large RVA: 0x401A00 with the base at
    // 0x800000 gives 0xFFC01A00, which is in no section and past the headers, so the read fails
    // rather than landing elsewhere.
    const std::optional<uint32_t> at = RvaToFileOffset(mapped.image, address - mapped.image.imageBase, count);
    if (!at) return false;
    std::memcpy(bytes, &mapped.file[*at], count);
    return true;
}

// A running game is accepted with the build's own call at its text call site or with a call to
// kHook, which is what a second start finds. A call to another target, an image away from the
// record's base and a call site that cannot be read each give null.
TEST(GameExecutable, StartUpTakesTheRunningBuildsRecord) {
    constexpr uint32_t kHook = 0x6E001230;
    const auto patched = [](const GameBuild& build, uint32_t target) {
        PeFixture fixture = GameExecutableFixture(build);
        uint8_t call[kCallRel32Bytes];
        EncodeTextCall(build, target, call);
        fixture.Poke(build.textCallSite - build.imageBase, Bytes(call, call + kCallRel32Bytes));
        return BuildPe(fixture);
    };
    const struct {
        const char* name;
        Bytes file;
        uint32_t imageBase;  // where the image runs
        uint32_t unreadable;
        GameBuildList builds;
        const GameBuild* build;
    } kRows[] = {
        {"the known build", BuildPe(GameExecutableFixture(kGameBuild)), 0x400000, 0, kTwoBuilds, &kStandInBuilds[0]},
        {"the stand-in", BuildPe(GameExecutableFixture(kStandInBuild)), 0x400000, 0, kTwoBuilds, &kStandInBuild},
        {"the stand-in started twice", patched(kStandInBuild, kHook), 0x400000, 0, kTwoBuilds, &kStandInBuild},
        {"the stand-in among the known builds alone", BuildPe(GameExecutableFixture(kStandInBuild)), 0x400000, 0,
         kKnownGameBuildList, nullptr},
        {"a call elsewhere", patched(kStandInBuild, 0x404500), 0x400000, 0, kTwoBuilds, nullptr},
        {"moved by the loader", BuildPe(GameExecutableFixture(kStandInBuild)), 0x800000, 0, kTwoBuilds, nullptr},
        {"the call site unreadable", BuildPe(GameExecutableFixture(kStandInBuild)), 0x400000,
         kStandInBuild.textCallSite + 2, kTwoBuilds, nullptr},
    };
    for (const auto& row : kRows) {
        MappedImage mapped{row.file, {}, row.unreadable};
        ASSERT_EQ(ReadPeImage(mapped.file.data(), mapped.file.size(), &mapped.image).status, PeStatus::kOk) << row.name;
        // The header in the file still holds its own base. Replacing the parsed copy makes
        // ReadMapped translate from the row's base, as for an image the loader moved, while the
        // bytes stay as they were.
        mapped.image.imageBase = row.imageBase;
        const GameBuild* build = RecognizeRunningBuild(row.builds, {row.imageBase, mapped.image.sizeOfImage}, kHook,
                                                       ReadMapped, &mapped);
        EXPECT_EQ(build, row.build) << row.name << ": " << (build ? build->name : "none");
    }
}

// Other builds and editions of the game: each differs from the known build in
// one place, and only the checks of that place fail, the first naming what it
// found.
TEST(GameExecutable, NamesTheOneCheckThatDiffers) {
    const GameImportSlot& box = kGameBuild.messageBoxA;
    const GameImportSlot& peek = kGameBuild.peekMessageA;
    char movedCall[32];
    std::snprintf(movedCall, sizeof movedCall, "a call to 0x%X", kGameBuild.hostTextRoutine + 0x10);
    const struct {
        const char* name;
        std::function<void(PeFixture&)> change;
        std::set<std::string> failing;  // the checks' `what`
        std::string fragment;           // in what the first of them found
    } kRows[] = {
        {"the known build", [](PeFixture&) {}, {}, ""},
        {"with a checksum", [](PeFixture& f) { f.checksum = true; }, {}, ""},
        {"call site reaching elsewhere", [](PeFixture& f) {
             uint8_t call[kCallRel32Bytes];
             EncodeTextCall(kGameBuild, kGameBuild.hostTextRoutine + 0x10, call);
             f.Poke(Rva(kGameBuild.textCallSite), Bytes(call, call + kCallRel32Bytes));
         }, {"text call site 0x401A00"}, movedCall},
        {"call site no call", [](PeFixture& f) { f.Poke(Rva(kGameBuild.textCallSite), Bytes(kCallRel32Bytes, 0x90)); },
         {"text call site 0x401A00"}, "bytes 90 90 90 90 90"},
        {"call site in the zero fill", [](PeFixture& f) {
             // Cuts the section's bytes at the call site and leaves its virtual size alone, so the
             // address still lies in the section, in the part the loader fills with zeros. The
             // code range check therefore holds and only the call site fails.
             f.sections[0].bytes.resize(Rva(kGameBuild.textCallSite) - f.sections[0].rva);
         }, {"text call site 0x401A00"}, "no bytes in the file"},
        {"slots other imports", [](PeFixture& f) {
             // KERNEL32.dll takes over the two slots, and the functions expected there come back
             // as a further import placed elsewhere. That lets the report say both what the slot
             // holds and where MessageBoxA now is.
             f.imports[1] = {"KERNEL32.dll", {{"Sleep", 0}, {"GetTickCount", 0}}, Rva(box.address)};
             f.imports.push_back({box.dll, {{box.function, 0}, {peek.function, 0}}});
         }, {"import slot 0x46E2C0", "import slot 0x46E2C4"}, "KERNEL32.dll!Sleep in .data (user32.dll!MessageBoxA is at 0x"},
        {"slots swapped", [](PeFixture& f) { std::swap(f.imports[1].functions[0], f.imports[1].functions[1]); },
         {"import slot 0x46E2C0", "import slot 0x46E2C4"}, "user32.dll!PeekMessageA in .data"},
        {"slot by ordinal", [](PeFixture& f) { f.imports[1].functions[1] = {"", 42}; }, {"import slot 0x46E2C4"},
         "user32.dll!ordinal 42"},
        {"slots read-only", [](PeFixture& f) { f.sections[1].characteristics &= ~kSectionWrite; },
         {"import slot 0x46E2C0", "import slot 0x46E2C4"}, "in .data, read-only"},
        {"slots not imported", [](PeFixture& f) { f.imports.erase(f.imports.begin() + 1); },
         {"import slot 0x46E2C0", "import slot 0x46E2C4"},
         "no import in .data"},
        {"image base elsewhere", [](PeFixture& f) { f.imageBase = 0x10000000; }, {"image base"}, "0x10000000"},
        {"relocations needed", [](PeFixture& f) {
             // MayBeRelocated asks for relocations that are not stripped, the dynamic base flag
             // and a relocation directory, so the row sets all three. The image base itself stays
             // as recorded, and its check still holds.
             f.fileCharacteristics &= ~kPeFileRelocsStripped;
             f.dllCharacteristics = kPeDllDynamicBase;
             f.relocations = true;
         }, {"load address"}, "the loader may move it"},
        {"code partly data", [](PeFixture& f) {
             // Ends the first section 0x10000 bytes after its start and begins a read-only one
             // there, so the code range 0x401000-0x453000 crosses into it at 0x411000, the address
             // the report must give.
             f.sections[0].virtualSize = 0x10000;
             f.sections.push_back({".rdata", f.sections[0].rva + 0x10000, 0x1000, kPeSectionRead, Bytes(16, 0)});
         }, {"code 0x401000-0x453000"}, "0x411000 lies in .rdata, not executable"},
        {"code beyond the sections", [](PeFixture& f) { f.sections[0].virtualSize = 0x10000; },
         {"code 0x401000-0x453000"}, "0x411000 lies in no section"},
        {"more from the sound DLL", [](PeFixture& f) { f.imports.back().functions.push_back({"", 2}); },
         {"sound device import"}, "DSOUND.dll ordinal 1, ordinal 2"},
    };
    for (const auto& row : kRows) {
        PeFixture fixture = GameExecutableFixture(kGameBuild);
        row.change(fixture);
        const GameExecutable game = Recognize(BuildPe(fixture));
        ASSERT_EQ(game.kind, ExecutableKind::kGame) << row.name << ": " << game.problem;
        // All seven checks are listed whatever the outcome: image base, load address, code range,
        // call site, two import slots and sound import. A recogniser that stopped at its first
        // failure would fall short here.
        ASSERT_EQ(game.checks.size(), 7u) << row.name;
        EXPECT_FALSE(game.installed) << row.name;
        EXPECT_EQ(game.soundDll, kGameBuild.soundDll) << row.name;
        std::set<std::string> failing;
        for (const ExecutableCheck& check : game.checks) {
            if (!check.ok) failing.insert(check.what);
        }
        if (row.failing.empty()) {
            EXPECT_EQ(game.build, &kKnownGameBuilds[0]) << row.name << ": " << Names(game.checks, false);
            EXPECT_TRUE(failing.empty()) << row.name << ": " << Names(game.checks, false);
            continue;
        }
        EXPECT_EQ(game.build, nullptr) << row.name;
        EXPECT_EQ(failing, row.failing) << row.name << ": " << Names(game.checks, false);
        // Only the first failing check is compared with the fragment: where both slots fail, that
        // is the one for 0x46E2C0.
        for (const ExecutableCheck& check : game.checks) {
            if (check.ok) continue;
            EXPECT_NE(check.found.find(row.fragment), std::string::npos) << row.name << ": " << check.found;
            EXPECT_NE(DescribeCheck(check).find("expected " + check.expected + ", found " + check.found),
                      std::string::npos)
                << row.name;
            break;
        }
    }
}

// Each row ends before a build is compared: `problem` says why and `checks` stays empty. `change`
// edits the fixture before the file is built, `cut` the finished bytes, and a null function leaves
// that step out.
TEST(GameExecutable, TellsFilesThatAreNotTheGame) {
    const struct {
        const char* name;
        std::function<void(PeFixture&)> change;
        std::function<void(Bytes&)> cut;
        ExecutableKind kind;
        const char* fragment;
    } kRows[] = {
        {"not a PE", nullptr, [](Bytes& b) { b.assign(100, 'x'); }, ExecutableKind::kNotImage,
         "not a Windows executable: no MZ header"},
        {"truncated", nullptr, [](Bytes& b) { b.resize(b.size() - 1000); }, ExecutableKind::kNotImage, "cut short: "},
        {"64-bit", [](PeFixture& f) {
             f.pe32Plus = true;
             f.machine = kPeMachineAmd64;
             f.imports.clear();
         }, nullptr, ExecutableKind::kNotImage, "a 64-bit executable"},
        {"another machine", [](PeFixture& f) { f.machine = kPeMachineAmd64; }, nullptr, ExecutableKind::kNotImage,
         "machine 0x8664, not i386"},
        {"a DLL", [](PeFixture& f) { f.fileCharacteristics |= kPeFileDll; }, nullptr, ExecutableKind::kNotImage,
         "a DLL"},
        {"no sound import", [](PeFixture& f) { f.imports.pop_back(); }, nullptr, ExecutableKind::kNotGame,
         "imports no sound device by ordinal from DSOUND.dll (ordinal 1) or qorvan.dll"},
        {"the sound device by name", [](PeFixture& f) { f.imports.back().functions[0] = {"DirectSoundCreate", 1}; },
         nullptr, ExecutableKind::kNotGame, "imports no sound device"},
        {"another ordinal", [](PeFixture& f) { f.imports.back().functions[0].ordinal = 2; }, nullptr,
         ExecutableKind::kNotGame, "imports no sound device"},
    };
    for (const auto& row : kRows) {
        PeFixture fixture = GameExecutableFixture(kGameBuild);
        if (row.change) row.change(fixture);
        Bytes file = BuildPe(fixture);
        if (row.cut) row.cut(file);
        const GameExecutable game = Recognize(file);
        EXPECT_EQ(game.kind, row.kind) << row.name << ": " << game.problem;
        EXPECT_NE(game.problem.find(row.fragment), std::string::npos) << row.name << ": " << game.problem;
        EXPECT_EQ(game.build, nullptr) << row.name;
        EXPECT_TRUE(game.checks.empty()) << row.name;
    }
}

// Installs into a file with and without a checksum and compares every byte: outside the DLL name,
// and the checksum field where the header uses one, the two files must be equal. The result must
// then be recognised as the same build, installed.
TEST(GameExecutable, InstallingRewritesOnlyTheSoundDllAndTheChecksum) {
    for (const bool checksum : {false, true}) {
        PeFixture fixture = GameExecutableFixture(kGameBuild);
        fixture.checksum = checksum;
        const Bytes original = BuildPe(fixture);
        const GameExecutable game = Recognize(original);
        ASSERT_NE(game.build, nullptr) << Names(game.checks, false);
        const Bytes installed = InstalledBytes(game, original.data(), original.size());
        ASSERT_EQ(installed.size(), original.size());

        const std::size_t name = game.soundDllFileOffset;
        const std::size_t field = game.image.checksumFileOffset;
        for (std::size_t i = 0; i < original.size(); ++i) {
            // The name's terminator is not exempt: both names have 10 characters, so the zero
            // after the old one ends the new one too, which the string comparison below relies on.
            const bool inName = i >= name && i < name + std::strlen(kTranslationDll);
            // Without a checksum the four bytes of the field are compared like any others, so a 0
            // there, meaning none, must stay 0.
            const bool inChecksum = checksum && i >= field && i < field + 4;
            if (!inName && !inChecksum) {
                ASSERT_EQ(installed[i], original[i]) << "checksum " << checksum << ", byte " << i;
            }
        }
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&installed[name])), kTranslationDll);
        const uint32_t stored = LoadLe32(&installed[field]);
        if (checksum) {
            EXPECT_EQ(stored, PeChecksum(installed.data(), installed.size(), uint32_t(field)));
            EXPECT_NE(stored, LoadLe32(&original[field]));
        } else {
            EXPECT_EQ(stored, 0u);
        }

        const GameExecutable again = Recognize(installed);
        EXPECT_EQ(again.build, game.build) << Names(again.checks, false);
        EXPECT_TRUE(again.installed);
        EXPECT_EQ(again.soundDll, kTranslationDll);
        EXPECT_EQ(again.soundDllFileOffset, game.soundDllFileOffset);
    }
}

PeImage Read(const Bytes& file) {
    PeImage image;
    ReadPeImage(file.data(), file.size(), &image);
    return image;
}

// Installing rewrites the sound DLL's name where it lies: a name whose bytes
// something else also names would change that too.
TEST(GameExecutable, RefusesASoundDllNameThatIsNotItsOwnString) {
    const std::size_t sound = GameExecutableFixture(kGameBuild).imports.size() - 1;
    const uint32_t stray = Rva(kGameBuild.messageBoxA.address) - 0x40;  // in .data, free
    const struct {
        const char* name;
        std::function<void(PeFixture&)> change;
        std::function<void(Bytes&)> patch;
        const char* sharedName;  // a fragment; "" for none
    } kRows[] = {
        {"its own string", nullptr, nullptr, ""},
        {"shared with a second DSOUND.dll import",
         [](PeFixture& f) { f.imports.push_back({"DSOUND.dll", {{"", 2}}}); },
         [&](Bytes& file) { SetImportNameRva(&file, sound + 1, Read(file).imports[sound].nameRva); },
         "its name string is also the name of another import of DSOUND.dll"},
        {"inside XDSOUND.dll", [](PeFixture& f) { f.imports.push_back({"XDSOUND.dll", {{"Play", 0}}}); },
         [&](Bytes& file) { SetImportNameRva(&file, sound, Read(file).imports[sound + 1].nameRva + 1); },
         "its name lies inside the name XDSOUND.dll of another import"},
        {"a function's name", [](PeFixture& f) { f.imports[0].functions.push_back({"DSOUND.dll", 0}); },
         [&](Bytes& file) {
             // The appended function follows the one KERNEL32.dll already imports, hence index 1.
             // The reader records a function name's file offset, so it is turned back into the RVA
             // that an import descriptor holds.
             const PeImage image = Read(file);
             SetImportNameRva(&file, sound, *FileOffsetToRva(image, image.imports[0].functions[1].nameFileOffset));
         },
         "also the name of the function DSOUND.dll imported from KERNEL32.dll"},
        {"the tail of a string nothing imports",
         [&](PeFixture& f) {
             // Written without a terminator, as the byte after it is already zero. Naming stray +
             // 1 then reads as DSOUND.dll, with the X (0x58) just before it, although no import
             // names the longer string.
             const std::string text = "XDSOUND.dll";
             f.Poke(stray, Bytes(text.begin(), text.end()));
         },
         [&](Bytes& file) { SetImportNameRva(&file, sound, stray + 1); },
         "the tail of a longer string (the byte before it is 0x58, not 0)"},
    };
    for (const auto& row : kRows) {
        PeFixture fixture = GameExecutableFixture(kGameBuild);
        if (row.change) row.change(fixture);
        Bytes file = BuildPe(fixture);
        if (row.patch) row.patch(file);
        const GameExecutable game = Recognize(file);
        // A shared name does not affect recognition: the build is still found and only sharedName
        // tells that a rewrite would reach further, so callers must look at it before
        // InstalledBytes.
        EXPECT_NE(game.build, nullptr) << row.name << ": " << Names(game.checks, false);
        EXPECT_EQ(game.soundDll, "DSOUND.dll") << row.name;
        if (*row.sharedName == '\0') {
            EXPECT_EQ(game.sharedName, "") << row.name;
        } else {
            EXPECT_NE(game.sharedName.find(row.sharedName), std::string::npos) << row.name << ": " << game.sharedName;
        }
    }
}

}  // namespace
