/*
 * Builds small Windows images in memory, reads them back and compares headers, sections, imports,
 * exports, checksum and version resource with what the fixture put in. The refusal tests start
 * from a good image, overwrite one field or range in a fresh copy, and expect a given status
 * together with a fragment of the message. Offsets for that damage come from the header helpers or
 * from a prior read of the undamaged image, so they depend on the layout the builder writes. The
 * last two tests shorten the version resource and the file at successive lengths and expect one
 * status throughout.
 */
#include "pe_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "byte_order.h"
#include "game_build.h"
#include "pe_fixture.h"
#include "product_version.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Returns the image even when the read failed. A test that cares about the outcome passes result,
// and the others rely on their fixture being readable.
PeImage Read(const Bytes& bytes, PeReadResult* result = nullptr) {
    PeImage image;
    PeReadResult read = ReadPeImage(bytes.data(), bytes.size(), &image);
    if (result != nullptr) *result = read;
    return image;
}

// Offsets of the headers the builder writes, for rows that break them.
uint32_t FileHeader(const Bytes& file) { return LoadLe32(&file[kPeNewHeaderOffsetField]) + kPeSignatureBytes; }
uint32_t OptionalHeader(const Bytes& file) { return FileHeader(file) + kPeFileHeaderBytes; }
// The section table starts where the optional header ends, and that size is read from the file
// itself. The helper therefore gives the right place only while the size field is undamaged.
uint32_t SectionHeader(const Bytes& file, int index) {
    return OptionalHeader(file) + LoadLe16(&file[FileHeader(file) + kPeFileHeaderOptionalBytes]) + uint32_t(index) * kPeSectionHeaderBytes;
}
// Points at the RVA half of a directory entry. Storing there moves the directory and leaves its
// size as it was.
uint32_t Directory(const Bytes& file, PeDataDirectory which) {
    return OptionalHeader(file) + kPeDataDirectoriesOffset + kPeDataDirectoryBytes * which + kPeDataDirectoryRva;
}

// The build table holds absolute addresses while the reader works in RVAs. The address must not
// lie below the image base, since the unsigned difference would wrap.
uint32_t GameRva(uint32_t address) { return address - kGameBuild.imageBase; }

TEST(PeImage, ReadsTheGameLayoutWithItsImports) {
    const Bytes file = BuildPe(GameExecutableFixture(kGameBuild));
    PeReadResult result;
    const PeImage image = Read(file, &result);
    ASSERT_EQ(result.status, PeStatus::kOk) << result.message;
    EXPECT_EQ(image.machine, kPeMachineI386);
    EXPECT_EQ(image.magic, kPeMagic32);
    EXPECT_EQ(image.imageBase, kGameBuild.imageBase);
    // The builder leaves the field zero unless the fixture asks for a checksum, as the checksum
    // test does.
    EXPECT_EQ(image.checksum, 0u);
    EXPECT_EQ(image.checksumFileOffset, OptionalHeader(file) + kPeOptionalHeaderCheckSum);
    EXPECT_FALSE(MayBeRelocated(image));

    ASSERT_EQ(image.sections.size(), 3u);
    const PeSection& text = image.sections[0];
    EXPECT_EQ(text.name, ".text");
    EXPECT_EQ(text.virtualAddress, GameRva(kGameBuild.codeStart));
    EXPECT_EQ(text.virtualSize, kGameBuild.codeBytes);
    EXPECT_LT(text.rawSize, text.virtualSize);  // the rest is zero fill
    EXPECT_TRUE(text.characteristics & kPeSectionExecute);
    EXPECT_EQ(image.sections[1].name, ".data");
    EXPECT_TRUE(image.sections[1].characteristics & kPeSectionWrite);
    EXPECT_EQ(image.sections[2].name, ".idata");
    // At least, not equal, because the image size is rounded up to the section alignment.
    EXPECT_GE(image.sizeOfImage, image.sections[2].virtualAddress + image.sections[2].virtualSize);

    ASSERT_EQ(image.imports.size(), 3u);
    const PeImportedDll& kernel32 = image.imports[0];
    EXPECT_EQ(kernel32.name, "KERNEL32.dll");
    ASSERT_EQ(kernel32.functions.size(), 1u);
    EXPECT_FALSE(kernel32.functions[0].byOrdinal);
    EXPECT_EQ(kernel32.functions[0].name, "ExitProcess");

    const PeImportedDll& user32 = image.imports[1];
    EXPECT_EQ(user32.name, kGameBuild.messageBoxA.dll);
    // A DLL's iatRva is the address of its first slot, so it equals that of MessageBoxA, the first
    // of the two functions imported here.
    EXPECT_EQ(user32.iatRva, GameRva(kGameBuild.messageBoxA.address));
    ASSERT_EQ(user32.functions.size(), 2u);
    EXPECT_EQ(user32.functions[0].name, kGameBuild.messageBoxA.function);
    EXPECT_EQ(user32.functions[0].iatRva, GameRva(kGameBuild.messageBoxA.address));
    EXPECT_EQ(user32.functions[1].name, kGameBuild.peekMessageA.function);
    EXPECT_EQ(user32.functions[1].iatRva, GameRva(kGameBuild.peekMessageA.address));

    const PeImportedDll& sound = image.imports[2];
    EXPECT_EQ(sound.name, kGameBuild.soundDll);
    ASSERT_EQ(sound.functions.size(), 1u);
    // Imported by number, so the ordinal is what identifies the function and there is no name to
    // compare.
    EXPECT_TRUE(sound.functions[0].byOrdinal);
    EXPECT_EQ(sound.functions[0].ordinal, kGameBuild.soundOrdinal);
    EXPECT_EQ(sound.functions[0].iatRva, sound.iatRva);
    // The name's file offset is where an installer rewrites it.
    ASSERT_LE(sound.nameFileOffset + sound.name.size() + 1, file.size());
    // The string is built up to the first NUL, so equality also proves that the terminator follows
    // the name directly. The bound asserted above counts that extra byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[sound.nameFileOffset])), sound.name);
    EXPECT_EQ(RvaToFileOffset(image, sound.nameRva), sound.nameFileOffset);
    EXPECT_TRUE(image.exports.empty());
}

TEST(PeImage, FindsImportsByIatWordAndDllNameInAnyCase) {
    const PeImage image = Read(BuildPe(GameExecutableFixture(kGameBuild)));
    const PeImportedDll* dll = nullptr;
    // The third argument is optional and receives the DLL that owns the slot. The slot asked for
    // is the second of its DLL, so the search has to go past the first function.
    const PeImport* slot = ImportAtIat(image, GameRva(kGameBuild.peekMessageA.address), &dll);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->name, kGameBuild.peekMessageA.function);
    ASSERT_NE(dll, nullptr);
    EXPECT_EQ(dll->name, kGameBuild.peekMessageA.dll);
    EXPECT_EQ(ImportAtIat(image, GameRva(kGameBuild.peekMessageA.address) + 4), nullptr);  // the terminator
    // Two bytes into a slot is no slot. The address must match the start of the word exactly.
    EXPECT_EQ(ImportAtIat(image, GameRva(kGameBuild.messageBoxA.address) + 2), nullptr);

    // The result points into image.imports and stays valid only as long as the image does. The
    // comparison ignores case but not length, as the shortened name on the next line shows.
    EXPECT_EQ(FindImportedDll(image, "dsound.DLL"), &image.imports[2]);
    EXPECT_EQ(FindImportedDll(image, "DSOUND.dl"), nullptr);
    EXPECT_EQ(FindImportedDll(image, "qorvan.dll"), nullptr);
    EXPECT_TRUE(SameDllName("User32.DLL", "user32.dll"));
    EXPECT_FALSE(SameDllName("user32.dll", "user33.dll"));
    EXPECT_FALSE(SameDllName("user32.dl", "user32.dll"));
}

TEST(PeImage, ReadsExportsByOrdinalAndName) {
    // The fixture starts with one nameless export at ordinal 7. Adding 9 and 10 leaves a gap at 8,
    // which the export table has to fill with a zero address.
    PeFixture fixture = DllFixture(7);
    fixture.exports.push_back({9, "Named", 0x1004});
    fixture.exports.push_back({10, "Another", 0x1008});
    PeReadResult result;
    const PeImage image = Read(BuildPe(fixture), &result);
    ASSERT_EQ(result.status, PeStatus::kOk) << result.message;
    EXPECT_TRUE(image.fileCharacteristics & kPeFileDll);
    // Ordinal 8 has no function (RVA 0) and is no export.
    ASSERT_EQ(image.exports.size(), 3u);
    EXPECT_EQ(image.exports[0].ordinal, 7);
    EXPECT_EQ(image.exports[0].rva, 0x1000u);
    EXPECT_EQ(image.exports[0].name, "");
    EXPECT_EQ(image.exports[1].ordinal, 9);
    EXPECT_EQ(image.exports[1].name, "Named");
    EXPECT_EQ(image.exports[1].rva, 0x1004u);
    // Exports come in ordinal order: "Another" is last although its name sorts before "Named".
    EXPECT_EQ(image.exports[2].ordinal, 10);
    EXPECT_EQ(image.exports[2].name, "Another");
}

TEST(PeImage, MapsRvasAndFileOffsetsOnlyWhereBytesLie) {
    const Bytes file = BuildPe(GameExecutableFixture(kGameBuild));
    const PeImage image = Read(file);
    const PeSection& text = image.sections[0];
    const uint32_t callRva = GameRva(kGameBuild.textCallSite);
    // The count matters as much as the start. The last raw byte of the section maps for one byte
    // but not for two, because the second would be zero fill that has no place in the file. The
    // same holds at the end of the headers. An expected nullopt means that at least one of the
    // bytes asked for is not in the file.
    const struct {
        const char* name;
        uint32_t rva, count;
        std::optional<uint32_t> offset;
    } kRows[] = {
        {"header byte", 0x3C, 4, 0x3C},
        {"header end", image.sizeOfHeaders - 1, 2, std::nullopt},
        {"section start", text.virtualAddress, 1, text.rawOffset},
        {"call site", callRva, kCallRel32Bytes, text.rawOffset + (callRva - text.virtualAddress)},
        {"last raw byte", text.virtualAddress + text.rawSize - 1, 1, text.rawOffset + text.rawSize - 1},
        {"across the raw end", text.virtualAddress + text.rawSize - 1, 2, std::nullopt},
        {"zero fill", text.virtualAddress + text.rawSize, 1, std::nullopt},
        {"between sections", text.virtualAddress + text.virtualSize, 1, std::nullopt},
        {"far beyond", 0xFFFFFFF0u, 4, std::nullopt},
    };
    for (const auto& row : kRows) {
        EXPECT_EQ(RvaToFileOffset(image, row.rva, row.count), row.offset) << row.name;
        // The way back is tested for rows inside sections. The header row maps to an offset too,
        // but lies below the first section.
        if (row.offset && row.rva >= text.virtualAddress) {
            EXPECT_EQ(FileOffsetToRva(image, *row.offset), row.rva) << row.name;
        }
    }
    // Sections are found by virtual size, so the last zero-filled byte belongs to .text although
    // it maps to no file offset. One byte further there is no section.
    EXPECT_EQ(SectionOfRva(image, text.virtualAddress + text.virtualSize - 1), &text);
    EXPECT_EQ(SectionOfRva(image, text.virtualAddress + text.virtualSize), nullptr);
    // An offset equal to the file size is already one past the last byte.
    EXPECT_EQ(FileOffsetToRva(image, uint32_t(file.size())), std::nullopt);
    // Called without a count. The fixture places a call instruction at this site, so reading its
    // opcode back confirms the mapping against real content.
    EXPECT_EQ(file[*RvaToFileOffset(image, callRva)], kCallRel32Opcode);
}

TEST(PeImage, TellsWhenTheLoaderMayMoveTheImage) {
    // Three things must come together before the image may move: the dynamic base flag, a
    // relocation directory, and no stripped flag. The second row has all three in order. The third
    // has relocations but is marked as stripped, and that alone is enough to keep it in place.
    const struct {
        const char* name;
        uint16_t fileCharacteristics, dllCharacteristics;
        bool relocations, moves;
    } kRows[] = {
        {"relocations stripped", kPeFileExecutable | kPeFileRelocsStripped, 0, false, false},
        {"dynamic base with relocations", kPeFileExecutable, kPeDllDynamicBase, true, true},
        {"dynamic base, relocations stripped", kPeFileExecutable | kPeFileRelocsStripped, kPeDllDynamicBase, true, false},
        {"dynamic base without relocations", kPeFileExecutable, kPeDllDynamicBase, false, false},
        {"relocations without dynamic base", kPeFileExecutable, 0, true, false},
    };
    for (const auto& row : kRows) {
        PeFixture fixture = GameExecutableFixture(kGameBuild);
        fixture.fileCharacteristics = row.fileCharacteristics;
        fixture.dllCharacteristics = row.dllCharacteristics;
        fixture.relocations = row.relocations;
        PeReadResult result;
        const PeImage image = Read(BuildPe(fixture), &result);
        ASSERT_EQ(result.status, PeStatus::kOk) << row.name << ": " << result.message;
        EXPECT_EQ(MayBeRelocated(image), row.moves) << row.name;
    }
}

TEST(PeImage, ChecksumFoldsWordsSkipsItsFieldAndAddsTheSize) {
    // Words 0x0201 + 0x0403 + (field) + 0xFFFF -> 0x10603, folded 0x0604;
    // + 0x0005 (odd last byte) = 0x0609; + 11 bytes = 0x0614.
    const Bytes bytes = {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x05};
    EXPECT_EQ(PeChecksum(bytes.data(), bytes.size(), 4), 0x0614u);
    // The field's bytes never count, whatever they hold.
    Bytes other = bytes;
    // Byte 5 lies in the field at bytes 4 to 7, so the result must be the same as before.
    other[5] = 0x12;
    EXPECT_EQ(PeChecksum(other.data(), other.size(), 4), 0x0614u);
    // Moved, the field hides other bytes: 0x0201 + 0xFFFF + 0xFFFF + 0x0005 + 11.
    EXPECT_EQ(PeChecksum(bytes.data(), bytes.size(), 2), 0x0201u + 0xFFFFu - 0xFFFFu + 0x0005u + 11u);

    PeFixture fixture = GameExecutableFixture(kGameBuild);
    fixture.checksum = true;
    Bytes file = BuildPe(fixture);
    const PeImage image = Read(file);
    EXPECT_NE(image.checksum, 0u);
    EXPECT_EQ(image.checksum, PeChecksum(file.data(), file.size(), image.checksumFileOffset));
    // One flipped bit outside the field changes one word of the sum, so the stored checksum no
    // longer fits.
    file[file.size() - 1] ^= 1;
    EXPECT_NE(PeChecksum(file.data(), file.size(), image.checksumFileOffset), image.checksum);
}

// Every way the reader refuses a file, each with what it names.
TEST(PeImage, RefusesBrokenAndHostileFilesSayingWhy) {
    const Bytes game = BuildPe(GameExecutableFixture(kGameBuild));
    const PeImage good = Read(game);
    // The fixture's import descriptors begin at the first byte of .idata, so this is also the
    // offset of the first descriptor, whose first word is the RVA of its lookup table.
    const uint32_t idata = good.sections[2].rawOffset;
    const uint32_t idataRva = good.sections[2].virtualAddress;
    // Status and fragment together pin down which check refused the file. A PE header offset of
    // 0x100 lies inside the file but finds no signature there, so the file is not PE, while
    // 0xFFFFFFF0 points past the end and counts as truncated. Values near the top of 32 bits also
    // test the arithmetic: an offset plus a raw size of 0xFFFFFFFF would wrap to a small end if it
    // were added in 32 bits.
    const struct {
        const char* name;
        std::function<void(Bytes&)> damage;
        PeStatus status;
        const char* fragment;
    } kRows[] = {
        {"empty", [](Bytes& b) { b.clear(); }, PeStatus::kNotPe, "no MZ header"},
        {"text", [](Bytes& b) { b.assign({'h', 'e', 'l', 'l', 'o'}); }, PeStatus::kNotPe, "no MZ header"},
        {"DOS program", [](Bytes& b) { StoreLe32(&b[kPeNewHeaderOffsetField], 0x100); }, PeStatus::kNotPe,
         "no PE signature at byte 256"},
        {"PE header past the end", [](Bytes& b) { StoreLe32(&b[kPeNewHeaderOffsetField], 0xFFFFFFF0u); },
         PeStatus::kTruncated, "the PE header"},
        {"64-bit", [](Bytes& b) { StoreLe16(&b[OptionalHeader(b) + kPeOptionalHeaderMagic], kPeMagic32Plus); }, PeStatus::kPe32Plus, "64-bit"},
        {"unknown magic", [](Bytes& b) { StoreLe16(&b[OptionalHeader(b) + kPeOptionalHeaderMagic], 0x107); }, PeStatus::kMalformed, "0x107"},
        {"optional header too short", [](Bytes& b) { StoreLe16(&b[FileHeader(b) + kPeFileHeaderOptionalBytes], 40); }, PeStatus::kMalformed,
         "40 bytes"},
        {"headers past the end", [](Bytes& b) { StoreLe32(&b[OptionalHeader(b) + kPeOptionalHeaderSizeOfHeaders], 0x7FFFFFFF); },
         PeStatus::kTruncated, "the header area ends at byte 2147483647"},
        {"65535 sections", [](Bytes& b) { StoreLe16(&b[FileHeader(b) + kPeFileHeaderSectionCount], 0xFFFF); }, PeStatus::kTruncated,
         "the section table"},
        {"section bytes past the end", [](Bytes& b) { StoreLe32(&b[SectionHeader(b, 1) + kPeSectionRawOffset], 0x7FFFFFFF); },
         PeStatus::kTruncated, "section .data"},
        {"section size wrapping", [](Bytes& b) { StoreLe32(&b[SectionHeader(b, 1) + kPeSectionRawSize], 0xFFFFFFFFu); },
         PeStatus::kTruncated, "section .data"},
        {"imports nowhere", [](Bytes& b) { StoreLe32(&b[Directory(b, kPeImportDirectory)], 0x7FFF0000); },
         PeStatus::kMalformed, "import descriptor 0"},
        {"imports at the zero fill", [&](Bytes& b) { StoreLe32(&b[Directory(b, kPeImportDirectory)], GameRva(kGameBuild.codeStart) + 0x40000); },
         PeStatus::kMalformed, "lies in no section's bytes"},
        {"DLL name without end", [&](Bytes& b) {
             // Everything from the first DLL name to the end of the section is overwritten.
             // Removing just its NUL would let the name run on to the next zero byte and still
             // end.
             const uint32_t name = good.imports[0].nameFileOffset;
             std::fill(b.begin() + name, b.begin() + idata + good.sections[2].rawSize, 'A');
         }, PeStatus::kMalformed, "has no end"},
        {"lookup table nowhere", [&](Bytes& b) { StoreLe32(&b[idata], 0x7FFF0000); }, PeStatus::kMalformed,
         "import lookup entry"},
        {"function name nowhere", [&](Bytes& b) {
             // Turns the lookup table's RVA into a file offset by taking off the section's RVA and
             // adding its raw offset. The value stored there has its top bit clear, so the entry
             // is read as the RVA of a name and not as an ordinal.
             const uint32_t lookup = LoadLe32(&b[idata]) - idataRva + idata;
             StoreLe32(&b[lookup], 0x7FFF0000);
         }, PeStatus::kMalformed, "KERNEL32.dll names a function"},
    };
    for (const auto& row : kRows) {
        // Damage goes into a fresh copy, so no row sees the changes of another and the offsets
        // taken from the good image stay right.
        Bytes file = game;
        row.damage(file);
        PeReadResult result;
        Read(file, &result);
        EXPECT_EQ(result.status, row.status) << row.name << ": " << result.message;
        EXPECT_NE(result.message.find(row.fragment), std::string::npos) << row.name << ": " << result.message;
    }
}

TEST(PeImage, RefusesHostileExportDirectories) {
    const Bytes dll = BuildPe(DllFixture(1));
    const PeImage good = Read(dll);
    // File offset of the export directory itself. The rows add field offsets to it.
    const uint32_t edata = *RvaToFileOffset(good, good.directories[kPeExportDirectory].rva);
    // The undamaged DLL has one function, so claiming two names is enough to exceed the functions.
    // An ordinal base of 0x10000 gives that single function the ordinal 65536, the first that does
    // not fit in 16 bits.
    const struct {
        const char* name;
        std::function<void(Bytes&)> damage;
        const char* fragment;
    } kRows[] = {
        {"directory nowhere", [](Bytes& b) { StoreLe32(&b[Directory(b, kPeExportDirectory)], 0x7FFF0000); },
         "export directory"},
        {"four billion functions", [&](Bytes& b) { StoreLe32(&b[edata + kPeExportFunctionCount], 0xFFFFFFFFu); }, "claims 4294967295"},
        {"more names than functions", [&](Bytes& b) { StoreLe32(&b[edata + kPeExportNameCount], 2); }, "claims 1 functions and 2"},
        {"functions nowhere", [&](Bytes& b) { StoreLe32(&b[edata + kPeExportFunctions], 0x7FFF0000); }, "an export's address"},
        {"ordinal past 65535", [&](Bytes& b) { StoreLe32(&b[edata + kPeExportBase], 0x10000); }, "exceeds 65535"},
    };
    for (const auto& row : kRows) {
        Bytes file = dll;
        row.damage(file);
        PeReadResult result;
        Read(file, &result);
        // One status serves all rows because nothing is cut off here. The tables are complete in
        // length and wrong in content.
        EXPECT_EQ(result.status, PeStatus::kMalformed) << row.name << ": " << result.message;
        EXPECT_NE(result.message.find(row.fragment), std::string::npos) << row.name << ": " << result.message;
    }
}

TEST(PeImage, RefusesImportTablesPastItsLimits) {
    PeFixture manyDlls = DllFixture(1);
    // One DLL more than the limit, 4097 in all, each importing ordinal 1. An empty name in a
    // fixture function means import by ordinal.
    manyDlls.imports.assign(kPeMaxImportedDlls + 1, {"a.dll", {{"", 1}}});
    PeFixture manyFunctions = DllFixture(1);
    // All 65537 functions hang on a single DLL, so the limit on functions is reached without
    // touching the one on DLLs.
    manyFunctions.imports.push_back({"a.dll", std::vector<FixtureFunction>(kPeMaxImports + 1, {"", 1})});
    PeFixture longName = DllFixture(1);
    longName.imports.push_back({std::string(kPeMaxNameBytes + 1, 'a'), {{"", 1}}});
    const struct {
        const char* name;
        // A reference, so the large fixtures are not copied. They must outlive the rows, and they
        // are shortened below only after the rows have been used.
        const PeFixture& fixture;
        const char* fragment;
    } kRows[] = {
        {"DLLs", manyDlls, "more than 4096 DLLs"},
        {"functions", manyFunctions, "more than 65536 imports"},
        {"name", longName, "has no end within 1024 bytes"},
    };
    for (const auto& row : kRows) {
        PeReadResult result;
        Read(BuildPe(row.fixture), &result);
        EXPECT_EQ(result.status, PeStatus::kMalformed) << row.name << ": " << result.message;
        EXPECT_NE(result.message.find(row.fragment), std::string::npos) << row.name << ": " << result.message;
    }
    // At the limits themselves, all is read.
    manyDlls.imports.pop_back();
    // Index 0 is the DLL pushed above, which holds as long as DllFixture brings no imports of its
    // own.
    manyFunctions.imports[0].functions.pop_back();
    // Leaves a name of exactly 1024 characters, so the limit does not count the terminating NUL.
    longName.imports[0].dll.pop_back();
    for (const PeFixture* fixture : {&manyDlls, &manyFunctions, &longName}) {
        PeReadResult result;
        const PeImage image = Read(BuildPe(*fixture), &result);
        EXPECT_EQ(result.status, PeStatus::kOk) << result.message;
        EXPECT_EQ(image.imports.size(), fixture->imports.size());
    }
}

// Where the fixture's resource section puts its parts: three directories of
// one entry each, the data entry, then VS_VERSIONINFO.
constexpr uint32_t kFixtureDataEntry = 3 * (kPeResourceDirectoryBytes + kPeResourceEntryBytes);
// The three directories are the levels for type, name and language. With the format's 16-byte
// directories and 8-byte entries the data entry is at 3 * 24 = 72, and the version block follows
// its 16 bytes at 88.
constexpr uint32_t kFixtureVersionInfo = kFixtureDataEntry + kPeResourceDataEntryBytes;
// In VS_VERSIONINFO, its fixed information: after the block's header and the
// key "VS_VERSION_INFO" in UTF-16 with its NUL, padded to 4.
constexpr uint32_t kFixtureFixedInfo = kFixtureVersionInfo + 40;

// An image that cannot be read at all is reported as damaged too, with a prefix that tells it
// apart in a failure message. In that case info is left untouched.
PeVersionResult ReadVersion(const Bytes& file, PeVersionInfo* info) {
    PeImage image;
    const PeReadResult read = ReadPeImage(file.data(), file.size(), &image);
    if (read.status != PeStatus::kOk) return {PeVersionStatus::kDamaged, "unreadable image: " + read.message};
    return ReadPeVersion(file.data(), image, info);
}

PeFixture VersionedDll(const std::string& name) {
    PeFixture fixture = DllFixture(1);
    fixture.version = ProductVersionFixture(name);
    // Makes the file version differ from the product version in its last part, so a reader that
    // mixed up the two would be noticed.
    fixture.version->fileVersion[3] = 7;
    // One byte above 0x7F, to show that text is converted on its way through the UTF-16 resource
    // and comes back as UTF-8.
    fixture.version->strings.push_back({"Comments", "Caf\xE4"});
    return fixture;
}

TEST(PeImage, ReadsTheVersionResource) {
    PeVersionInfo info;
    const PeVersionResult result = ReadVersion(BuildPe(VersionedDll("qorvan.dll")), &info);
    ASSERT_EQ(result.status, PeVersionStatus::kFound) << result.message;
    EXPECT_EQ(info.String(kVersionProductName), kProductName);
    EXPECT_EQ(info.String(kVersionOriginalFilename), "qorvan.dll");
    EXPECT_EQ(info.String("ProductVersion"), kProductVersion);
    EXPECT_EQ(info.String("Comments"), "Caf\xC3\xA4");  // U+00E4 in UTF-8
    // A key that is not there gives an empty string and no error, the same answer as for a key
    // with an empty value.
    EXPECT_EQ(info.String("NoSuchKey"), "");
    EXPECT_EQ(VersionText(info.productVersion), kProductVersion);
    EXPECT_EQ(info.fileVersion[0], kProductVersionParts[0]);
    EXPECT_EQ(info.fileVersion[2], kProductVersionParts[2]);
    EXPECT_EQ(info.fileVersion[3], 7);
    EXPECT_EQ(info.productVersion[3], 0);

    // info still holds the strings of the first read when this loop starts, so the empty list
    // below proves that the reader clears what it was given even when it finds no resource.
    for (const PeFixture& without : {DllFixture(1), GameExecutableFixture(kGameBuild)}) {
        const PeVersionResult absent = ReadVersion(BuildPe(without), &info);
        EXPECT_EQ(absent.status, PeVersionStatus::kAbsent) << absent.message;
        EXPECT_TRUE(info.strings.empty());
    }
}

// Every way a version resource can point outside itself, each named.
TEST(PeImage, RefusesDamagedVersionResourcesSayingWhy) {
    const Bytes dll = BuildPe(VersionedDll("sonvex.dll"));
    const PeImage good = Read(dll);
    const uint32_t rsrc = *RvaToFileOffset(good, good.directories[kPeResourceDirectory].rva);
    const uint32_t info = rsrc + kFixtureVersionInfo;
    // The field that holds the length of the version data, changed by the two rows on data size.
    const uint32_t dataSize = rsrc + kFixtureDataEntry + kPeResourceDataSize;
    // The root block opens with three 16-bit words, 6 bytes, followed by its key of 16 UTF-16
    // units, 32 bytes. That makes 38, padded to 40.
    const uint32_t fixed = rsrc + kFixtureFixedInfo;
    const uint32_t child = fixed + kVersionFixedInfoBytes;  // the first child of the root
    // The rows follow the reader's path: down the directories, to the data entry, into the root
    // block and then to its children. Missing and damaged are kept apart: a directory without a
    // version type or without entries is absent and carries no message, while a structure that
    // points or reaches outside its bounds is damaged. Block lengths are 16-bit, so 0xFFF0 reads
    // as 65520 and 0x7000 as 28672.
    const struct {
        const char* name;
        std::function<void(Bytes&)> damage;
        PeVersionStatus status;
        const char* fragment;
    } kRows[] = {
        {"directory nowhere", [](Bytes& b) { StoreLe32(&b[Directory(b, kPeResourceDirectory)], 0x7FFF0000); },
         PeVersionStatus::kDamaged, "a resource directory at offset 0x0"},
        {"no version type", [&](Bytes& b) { StoreLe32(&b[rsrc + kPeResourceDirectoryBytes], 3); },
         PeVersionStatus::kAbsent, ""},
        {"empty directory", [&](Bytes& b) { StoreLe16(&b[rsrc + kPeResourceIdCount], 0); }, PeVersionStatus::kAbsent,
         ""},
        {"65535 entries", [&](Bytes& b) { StoreLe16(&b[rsrc + kPeResourceIdCount], 0xFFFF); },
         PeVersionStatus::kDamaged, "the 65535 entries"},
        {"subdirectory far away", [&](Bytes& b) {
             // The high bit marks the target as a subdirectory, and the remaining bits are its
             // offset from the start of the resource data.
             StoreLe32(&b[rsrc + kPeResourceDirectoryBytes + kPeResourceEntryData], kPeResourceHighBit | 0x7FFFFFF0);
         }, PeVersionStatus::kDamaged, "a resource directory at offset 0x7FFFFFF0"},
        {"data entry at the type level", [&](Bytes& b) {
             // Without the high bit the target is a data entry. It is a real one, but the walk
             // meets it two levels too early.
             StoreLe32(&b[rsrc + kPeResourceDirectoryBytes + kPeResourceEntryData], kFixtureDataEntry);
         }, PeVersionStatus::kDamaged, "a resource data entry at level 1 of 3"},
        {"data past the section", [&](Bytes& b) { StoreLe32(&b[dataSize], 0x10000); }, PeVersionStatus::kDamaged,
         "the resource's 65536 bytes"},
        {"data of no bytes", [&](Bytes& b) { StoreLe32(&b[dataSize], 0); }, PeVersionStatus::kDamaged,
         "the resource's 0 bytes"},
        {"root longer than the data", [&](Bytes& b) { StoreLe16(&b[info], 0xFFF0); }, PeVersionStatus::kDamaged,
         "claims 65520 bytes"},
        {"root shorter than its header", [&](Bytes& b) { StoreLe16(&b[info], 4); }, PeVersionStatus::kDamaged,
         "claims 4 bytes"},
        {"another root", [&](Bytes& b) { b[info + kVersionBlockKey] = 'X'; }, PeVersionStatus::kDamaged,
         "its root is \"XS_VERSION_INFO\""},
        {"no fixed information", [&](Bytes& b) { StoreLe32(&b[fixed + kVersionFixedSignatureField], 0); }, PeVersionStatus::kDamaged,
         "no fixed file information"},
        {"child longer than its parent", [&](Bytes& b) { StoreLe16(&b[child], 0x7000); }, PeVersionStatus::kDamaged,
         "claims 28672 bytes"},
        {"child of no bytes", [&](Bytes& b) { StoreLe16(&b[child], 0); }, PeVersionStatus::kDamaged,
         "claims 0 bytes"},
        {"key without end", [&](Bytes& b) {
             // The length is the first word of the block and lies before the key, so the loop
             // below leaves it intact and the block still passes the check on its size.
             const uint16_t length = LoadLe16(&b[info]);
             // Fills whole UTF-16 units, so no zero unit is left up to the end of the block. The
             // condition at + 1 keeps the second byte of the last unit inside it.
             for (uint32_t at = info + kVersionBlockKey; at + 1 < info + length; at += 2) StoreLe16(&b[at], 'A');
         }, PeVersionStatus::kDamaged, "has no end"},
    };
    for (const auto& row : kRows) {
        Bytes file = dll;
        row.damage(file);
        PeVersionInfo version;
        const PeVersionResult result = ReadVersion(file, &version);
        EXPECT_EQ(result.status, row.status) << row.name << ": " << result.message;
        // An empty fragment is found in any message, so for the absent rows the status alone
        // decides.
        EXPECT_NE(result.message.find(row.fragment), std::string::npos) << row.name << ": " << result.message;
    }
}

// The resource's size cut anywhere: every block then claims more than is left.
TEST(PeImage, EveryCutOfTheVersionResourceIsDamaged) {
    Bytes file = BuildPe(VersionedDll("madchook.dll"));
    const PeImage image = Read(file);
    // File offset of the size field in the data entry. The test changes this number and leaves the
    // file at its full length, so the image around the resource stays readable.
    const uint32_t size = *RvaToFileOffset(image, image.directories[kPeResourceDirectory].rva) + kFixtureDataEntry +
                          kPeResourceDataSize;
    const uint32_t whole = LoadLe32(&file[size]);
    // Zero is left out because the table above has a row for it, and the full size because it
    // would be read as found.
    for (uint32_t cut = 1; cut < whole; ++cut) {
        // Overwrites the previous cut, so one buffer serves all lengths.
        StoreLe32(&file[size], cut);
        PeVersionInfo info;
        const PeVersionResult result = ReadVersion(file, &info);
        ASSERT_EQ(result.status, PeVersionStatus::kDamaged) << "cut at " << cut << ": " << result.message;
    }
}

// A file cut anywhere is refused as cut, whatever structure the cut falls in.
TEST(PeImage, EveryCutOfAnImageIsTruncated) {
    PeFixture fixture = GameExecutableFixture(kGameBuild);
    // The game fixture has no exports. With one added, cuts can fall into an export directory as
    // well.
    fixture.exports.push_back({1, "Exported", 0x1000});
    const Bytes file = BuildPe(fixture);
    // Starts at 2 because a shorter file lacks the complete MZ mark and would be refused as not
    // PE. The loop goes up to one byte short of the whole, so even the loss of the last byte has
    // to be noticed.
    for (std::size_t size = 2; size < file.size(); ++size) {
        PeImage image;
        // The same buffer is passed with a smaller size, so the reader has to go by size to see
        // the cut.
        const PeReadResult result = ReadPeImage(file.data(), size, &image);
        ASSERT_EQ(result.status, PeStatus::kTruncated) << "cut at " << size << ": " << result.message;
    }
    // The counterpart: the same bytes at full length are accepted, so the refusals above come from
    // the cut and not from the fixture.
    PeImage image;
    EXPECT_EQ(ReadPeImage(file.data(), file.size(), &image).status, PeStatus::kOk);
}

}  // namespace
