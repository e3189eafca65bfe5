// Small PE images made by tests: the game's executable as a known build lays it
// out, other builds and broken files made from it, and DLLs with exports. The
// images are complete enough for the PE reader and the installer, not to run.
#ifndef QORVAN_TESTSUPPORT_PE_FIXTURE_H
#define QORVAN_TESTSUPPORT_PE_FIXTURE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game_build.h"

struct FixtureSection {
    std::string name;
    uint32_t rva;
    uint32_t virtualSize;  // 0: the size of bytes
    uint32_t characteristics;
    std::vector<uint8_t> bytes;  // the raw data, padded to the file alignment
};

struct FixtureFunction {
    std::string name;  // empty: imported by ordinal
    uint16_t ordinal;
};

struct FixtureImportDll {
    std::string dll;
    std::vector<FixtureFunction> functions;
    // 0: the IAT goes into the builder's import section; otherwise its RVA, in
    // the raw bytes of one of the fixture's sections.
    uint32_t iatRva = 0;
};

struct FixtureExport {
    uint16_t ordinal;
    std::string name;  // empty: by ordinal only
    uint32_t rva;
};

// A version resource: the fixed versions and one string table of ASCII strings.
struct FixtureVersion {
    uint16_t fileVersion[4];
    uint16_t productVersion[4];
    std::vector<std::pair<std::string, std::string>> strings;
};

struct PeFixture {
    uint16_t machine;
    bool pe32Plus = false;  // then neither imports nor exports
    uint32_t imageBase = 0x400000;
    uint16_t fileCharacteristics;
    uint16_t dllCharacteristics = 0;
    bool relocations = false;  // a .reloc section of one block, named by data directory 5
    bool checksum = false;     // the header's CheckSum filled in
    std::vector<FixtureSection> sections;
    std::vector<FixtureImportDll> imports;  // descriptors in this order
    std::vector<FixtureExport> exports;
    std::optional<FixtureVersion> version;  // a .rsrc section named by data directory 2

    PeFixture();
    // The section holding rva in its raw bytes; throws when there is none.
    FixtureSection& SectionAt(uint32_t rva);
    // Overwrites raw bytes at rva.
    void Poke(uint32_t rva, const std::vector<uint8_t>& bytes);
};

// The file: headers, the fixture's sections, then the builder's .idata
// (descriptors, lookup tables, names and the IATs without a place of their
// own), .edata and .reloc.
std::vector<uint8_t> BuildPe(const PeFixture& fixture);

// The game's executable as `build` lays it out: its code range in .text with
// the text call site, the import slots in the writable .data, the sound
// device imported by ordinal from build.soundDll, and an import from kernel32.
PeFixture GameExecutableFixture(const GameBuild& build);

// Points import descriptor `index`'s Name of a built file at `nameRva`, as
// no linker would: to share or embed names. Throws when the file has no such
// descriptor.
void SetImportNameRva(std::vector<uint8_t>* file, std::size_t index, uint32_t nameRva);

// A 32-bit DLL exporting `ordinal` by ordinal only.
PeFixture DllFixture(uint16_t ordinal);

// The version resource this build puts into `fileName`, as its binaries carry it.
FixtureVersion ProductVersionFixture(const std::string& fileName);

#endif
