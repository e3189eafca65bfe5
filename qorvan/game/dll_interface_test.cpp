// Our binaries as the game, Windows and doctor see them, read by our own PE
// reader from the files this tree built: each DLL's exports exactly, the
// imports it needs, no DLL beyond the system's and ours, and every binary's
// version resource naming the product, its version and the file itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "game_build.h"
#include "pe_image.h"
#include "product_version.h"

namespace {

// Binary mode keeps line ends and 0x1A bytes as they are. A file that cannot be opened gives an
// empty vector rather than an error, so it is left to the PE status check to report it.
std::vector<uint8_t> ReadWhole(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Ordinal(uint32_t ordinal) { return "#" + std::to_string(ordinal); }

// Exports and imports share one notation, so they can be compared with the same strings. An export
// with a name is shown by that name even though it has an ordinal too, so "#1" matches only a
// nameless export.
std::string Describe(const PeExport& e) { return e.name.empty() ? Ordinal(e.ordinal) : e.name; }
std::string Describe(const PeImport& i) { return i.byOrdinal ? Ordinal(i.ordinal) : i.name; }

// DLL names compare without regard to case on Windows; only A to Z are changed, whatever the
// locale.
std::string Lower(std::string text) {
    for (char& c : text) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    return text;
}

struct NeededImport {
    std::string dll, function;  // function: a name, or #ordinal
};

TEST(DllInterface, EachBinaryIsWhatItsCallersExpect) {
    // Every known build calls its sound device's ordinal from its sound DLL:
    // qorvan.dll exports each such ordinal and forwards it to the system's.
    std::set<std::string> soundExports;
    std::vector<NeededImport> soundImports;
    std::set<std::string> qorvanDlls = {"kernel32.dll", "user32.dll", "msvcrt.dll"};
    // For the one record in the list this gives the export "#1", the needed import "#1" from
    // DSOUND.dll, and "dsound.dll" among the allowed DLLs. A new record extends all three without
    // a change here.
    for (const GameBuild& build : kKnownGameBuildList) {
        soundExports.insert(Ordinal(build.soundOrdinal));
        soundImports.push_back({build.soundDll, Ordinal(build.soundOrdinal)});
        qorvanDlls.insert(Lower(build.soundDll));
    }
    // The exports must match exactly, needed imports are a minimum, and allowedDlls is an upper
    // limit. The empty sets of qvdict.exe mean that nothing is checked, not that it may import
    // nothing.
    const struct {
        const char* file;
        const char* path;
        bool dll;
        std::set<std::string> exports;  // names, or #ordinal for those without one
        std::vector<NeededImport> needed;
        std::set<std::string> allowedDlls;  // lower case
    } kRows[] = {
        {kTranslationDll, QORVAN_DLL, true, soundExports, soundImports, qorvanDlls},
        {kVoiceDll, SONVEX_DLL, true, {"init", "msgb", "myCreateFileA", "oggmemdec"}, {{kHookingDll, "HookAPI"}},
         {"kernel32.dll", "user32.dll", "msvcrt.dll", kHookingDll}},
        {kHookingDll, MADCHOOK_DLL, true, {"HookAPI"}, {}, {"kernel32.dll", "msvcrt.dll"}},
        {"qvdict.exe", QVDICT_EXE, false, {}, {}, {}},
    };
    for (const auto& row : kRows) {
        const std::vector<uint8_t> file = ReadWhole(row.path);
        PeImage image;
        const PeReadResult read = ReadPeImage(file.data(), file.size(), &image);
        // Fatal, because the image means nothing after a failed read; it ends the test, so later
        // rows are not checked in that run.
        ASSERT_EQ(read.status, PeStatus::kOk) << row.file << ": " << read.message;
        EXPECT_EQ(image.machine, kPeMachineI386) << row.file;
        EXPECT_EQ((image.fileCharacteristics & kPeFileDll) != 0, row.dll) << row.file;

        PeVersionInfo version;
        const PeVersionResult found = ReadPeVersion(file.data(), image, &version);
        ASSERT_EQ(found.status, PeVersionStatus::kFound) << row.file << ": " << found.message;
        EXPECT_EQ(version.String(kVersionProductName), kProductName) << row.file;
        EXPECT_EQ(version.String(kVersionOriginalFilename), row.file) << row.file;
        EXPECT_EQ(version.String("ProductVersion"), kProductVersion) << row.file;
        EXPECT_NE(version.String(kVersionFileDescription), "") << row.file;
        // The numeric version fields are stored apart from the version strings and could differ
        // from them, so all four parts are compared as well.
        EXPECT_TRUE(std::equal(kProductVersionParts, kProductVersionParts + 4, version.productVersion))
            << row.file << ": " << VersionText(version.productVersion);
        EXPECT_TRUE(std::equal(kProductVersionParts, kProductVersionParts + 4, version.fileVersion))
            << row.file << ": " << VersionText(version.fileVersion);
        // The export and import rules below apply to DLLs only.
        if (!row.dll) continue;

        std::set<std::string> exports;
        for (const PeExport& e : image.exports) exports.insert(Describe(e));
        // Equality of the sets catches an unintended extra export as well as a missing one.
        EXPECT_EQ(exports, row.exports) << row.file << ": exports " << ::testing::PrintToString(exports);
        std::set<std::string> strangers;
        for (const PeImportedDll& dll : image.imports) {
            // Names are compared in lower case but collected as the file spells them, so that one
            // failure message lists every unexpected DLL.
            if (row.allowedDlls.count(Lower(dll.name)) == 0) strangers.insert(dll.name);
        }
        EXPECT_TRUE(strangers.empty()) << row.file << " needs DLLs beyond the system's: "
                                       << ::testing::PrintToString(strangers);
        for (const NeededImport& need : row.needed) {
            const PeImportedDll* dll = FindImportedDll(image, need.dll.c_str());
            // Fatal, since dll is dereferenced just below.
            ASSERT_NE(dll, nullptr) << row.file << ": imports nothing from " << need.dll;
            std::set<std::string> functions;
            for (const PeImport& function : dll->functions) functions.insert(Describe(function));
            EXPECT_EQ(functions.count(need.function), 1u)
                << row.file << ": imports " << ::testing::PrintToString(functions) << " from " << need.dll;
        }
    }
}

}  // namespace
