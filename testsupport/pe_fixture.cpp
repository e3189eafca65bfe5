/*
 * Builds small PE files in memory from a PeFixture, and makes the fixtures that tests start from.
 * BuildPe works on a copy: it adds sections for imports, exports, version and relocations behind
 * the fixture's own, then writes headers, raw data and, if asked for, the checksum last. The
 * import, export and resource builders must know beforehand the RVA their section will get,
 * because tables inside it point at one another by RVA. They reserve room first and fill in the
 * pointers once the offsets are known. SetImportNameRva patches finished bytes instead.
 */
#include "pe_fixture.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "byte_order.h"
#include "pe_image.h"
#include "product_version.h"

namespace {

// Raw data in the file starts at multiples of 0x200, sections in memory at multiples of 0x1000;
// AlignUp is called with one or the other.
constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;
constexpr uint32_t kPeHeaderOffset = 64;  // right after the DOS header
constexpr uint32_t kOptionalHeader64Bytes = 240;
// This and the directory count below are offsets inside the optional header, used where PE32+
// departs from the 32-bit layout.
constexpr uint32_t kPe32PlusImageBase = 24;
constexpr uint32_t kPe32PlusDirectoryCount = 108;
constexpr uint16_t kSubsystemWindowsGui = 2;
constexpr uint16_t kRelocationHighLow = 3;
constexpr uint32_t kDataSection = kPeSectionInitializedData | kPeSectionRead | kPeSectionWrite;

// Rounds up by integer division, so a multiple stays as it is and 0 stays 0: 0x201 aligned to
// 0x200 gives 0x400 / 0x200 * 0x200 = 0x400.
uint32_t AlignUp(uint32_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// The size in memory. BuildPe uses it both to find the first free RVA and for the header's virtual
// size, so the two agree.
uint32_t Extent(const FixtureSection& section) {
    return section.virtualSize != 0 ? section.virtualSize : uint32_t(section.bytes.size());
}

// Grows the buffer to hold `count` more bytes and gives where they start.
std::size_t Reserve(std::vector<uint8_t>* bytes, std::size_t count) {
    // An offset is handed out rather than a pointer, because a later resize may move the buffer
    // while callers still hold the position. The new bytes are zero, which the table terminators
    // rely on.
    const std::size_t at = bytes->size();
    bytes->resize(at + count);
    return at;
}

// The extra byte reserved is the closing NUL, already zero from the resize; the copy leaves it
// alone.
std::size_t AppendString(std::vector<uint8_t>* bytes, const std::string& text) {
    const std::size_t at = Reserve(bytes, text.size() + 1);
    std::memcpy(bytes->data() + at, text.data(), text.size());
    return at;
}

// The import section at rva: descriptors, lookup tables, the IATs without a
// place of their own, hints with names, DLL names. IATs with a place are
// written into the fixture's sections.
std::vector<uint8_t> ImportSection(const std::vector<FixtureImportDll>& imports, uint32_t rva, PeFixture* placed) {
    std::vector<uint8_t> data;
    // One descriptor more than there are DLLs: the last stays all zero and ends the list.
    const std::size_t descriptors = Reserve(&data, (imports.size() + 1) * kPeImportDescriptorBytes);
    std::vector<std::size_t> lookup, iat, dllName;
    std::vector<std::vector<uint32_t>> entries(imports.size());
    for (const FixtureImportDll& dll : imports) lookup.push_back(Reserve(&data, (dll.functions.size() + 1) * 4));
    for (const FixtureImportDll& dll : imports) {
        // The 0 pushed for an IAT placed elsewhere is a filler that keeps the vector in step with
        // imports; it is not read for such a DLL.
        iat.push_back(dll.iatRva == 0 ? Reserve(&data, (dll.functions.size() + 1) * 4) : 0);
    }
    for (std::size_t d = 0; d < imports.size(); ++d) {
        for (const FixtureFunction& function : imports[d].functions) {
            if (function.name.empty()) {
                // An import by ordinal needs no hint or name: the flag and the ordinal share the
                // table entry itself.
                entries[d].push_back(kPeThunkOrdinalFlag | function.ordinal);
                continue;
            }
            // Pads to an even offset, where a hint with its name has to start: at size 41 one byte
            // is added, at 42 none.
            Reserve(&data, data.size() % 2);
            const std::size_t hint = Reserve(&data, 2);
            // For an import by name the ordinal field serves as the hint.
            StoreLe16(data.data() + hint, function.ordinal);
            AppendString(&data, function.name);
            entries[d].push_back(rva + uint32_t(hint));
        }
    }
    // The last growth of data. Pointers into it, such as descriptor in the next loop, hold from
    // here on.
    for (const FixtureImportDll& dll : imports) dllName.push_back(AppendString(&data, dll.dll));
    for (std::size_t d = 0; d < imports.size(); ++d) {
        const uint32_t iatRva = imports[d].iatRva != 0 ? imports[d].iatRva : rva + uint32_t(iat[d]);
        uint8_t* descriptor = data.data() + descriptors + d * kPeImportDescriptorBytes;
        StoreLe32(descriptor + kPeImportOriginalFirstThunk, rva + uint32_t(lookup[d]));
        StoreLe32(descriptor + kPeImportName, rva + uint32_t(dllName[d]));
        StoreLe32(descriptor + kPeImportFirstThunk, iatRva);
        // The lookup table and the IAT get the same entries, as in a file no loader has bound yet.
        for (std::size_t i = 0; i < entries[d].size(); ++i) {
            StoreLe32(data.data() + lookup[d] + 4 * i, entries[d][i]);
            uint8_t word[4];
            StoreLe32(word, entries[d][i]);
            if (imports[d].iatRva == 0) {
                std::memcpy(data.data() + iat[d] + 4 * i, word, 4);
            } else {
                // The IAT lives in one of the fixture's sections, so the copy being built is
                // changed, and Poke throws if the place has no raw bytes. No closing zero entry is
                // written here; it has to be in that section's bytes already.
                placed->Poke(iatRva + uint32_t(4 * i), std::vector<uint8_t>(word, word + 4));
            }
        }
    }
    return data;
}

// Writes the directory, the function table indexed by ordinal, the name table with its parallel
// ordinal table, then the strings. The list must not be empty, or the ordinal range below has no
// meaning; BuildPe calls it under that condition.
std::vector<uint8_t> ExportSection(const std::vector<FixtureExport>& exports, uint32_t rva) {
    uint16_t base = UINT16_MAX, last = 0;
    for (const FixtureExport& e : exports) {
        base = std::min(base, e.ordinal);
        last = std::max(last, e.ordinal);
    }
    // The table spans the whole range of ordinals, gaps included: ordinals 3 and 5 give base 3 and
    // count 3, and the slot for 4 keeps RVA 0.
    const uint32_t count = uint32_t(last - base + 1);
    std::vector<const FixtureExport*> named;
    for (const FixtureExport& e : exports) {
        if (!e.name.empty()) named.push_back(&e);
    }
    // The loader looks names up by binary search, so the name table has to be in order. Sorting
    // pointers leaves the exports themselves where they are.
    std::sort(named.begin(), named.end(), [](const FixtureExport* a, const FixtureExport* b) { return a->name < b->name; });
    std::vector<uint8_t> data;
    const std::size_t directory = Reserve(&data, kPeExportDirectoryBytes);
    const std::size_t functions = Reserve(&data, count * 4);
    const std::size_t names = Reserve(&data, named.size() * 4);
    const std::size_t ordinals = Reserve(&data, named.size() * 2);
    // Of two exports with the same ordinal, the later one in the list stays in the slot.
    for (const FixtureExport& e : exports) StoreLe32(data.data() + functions + 4 * (e.ordinal - base), e.rva);
    for (std::size_t i = 0; i < named.size(); ++i) {
        const std::size_t name = AppendString(&data, named[i]->name);
        StoreLe32(data.data() + names + 4 * i, rva + uint32_t(name));
        // The ordinal table holds indexes into the function table, not ordinals: with base 3, a
        // name for ordinal 5 gets 2.
        StoreLe16(data.data() + ordinals + 2 * i, uint16_t(named[i]->ordinal - base));
    }
    const std::size_t dllName = AppendString(&data, "fixture.dll");
    // Taken after the last string is appended, since appending may move the buffer.
    uint8_t* dir = data.data() + directory;
    StoreLe32(dir + kPeExportDllName, rva + uint32_t(dllName));
    StoreLe32(dir + kPeExportBase, base);
    StoreLe32(dir + kPeExportFunctionCount, count);
    StoreLe32(dir + kPeExportNameCount, uint32_t(named.size()));
    StoreLe32(dir + kPeExportFunctions, rva + uint32_t(functions));
    StoreLe32(dir + kPeExportNames, rva + uint32_t(names));
    StoreLe32(dir + kPeExportNameOrdinals, rva + uint32_t(ordinals));
    return data;
}

// A version block: header, key, value, then the children, each 4-aligned.
std::vector<uint8_t> VersionBlock(const std::string& key, uint16_t type, const std::vector<uint8_t>& value,
                                  uint16_t valueLength, const std::vector<std::vector<uint8_t>>& children) {
    // Starts with the header's bytes as zeros; its three fields are filled in at the end, when the
    // length is known.
    std::vector<uint8_t> block(kVersionBlockKey, 0);
    for (char c : key) {
        block.push_back(uint8_t(c));
        block.push_back(0);
    }
    // The key's closing UTF-16 NUL, then padding so that the value starts on a multiple of 4.
    block.resize(block.size() + 2);
    block.resize((block.size() + 3) / 4 * 4);
    block.insert(block.end(), value.begin(), value.end());
    for (const std::vector<uint8_t>& child : children) {
        // Padding goes before a child and not after the last one, so the stored length ends with
        // the last child's bytes. Each child starts 4-aligned in its parent, which keeps the
        // alignment worked out inside the child true for the whole.
        block.resize((block.size() + 3) / 4 * 4);
        block.insert(block.end(), child.begin(), child.end());
    }
    // The length takes in the children and has 16 bits, so a block has to stay below 64 KiB.
    StoreLe16(&block[kVersionBlockLength], uint16_t(block.size()));
    // Given by the caller because its unit depends on the type: bytes for the binary fixed info,
    // UTF-16 units with the NUL for text. "ab" is 6 bytes of value and a length of 3.
    StoreLe16(&block[kVersionBlockValueLength], valueLength);
    StoreLe16(&block[kVersionBlockType], type);
    return block;
}

// Widens each char with a zero high byte, which is right for ASCII alone; the final resize adds
// the closing NUL unit.
std::vector<uint8_t> Utf16Z(const std::string& ascii) {
    std::vector<uint8_t> units;
    for (char c : ascii) {
        units.push_back(uint8_t(c));
        units.push_back(0);
    }
    units.resize(units.size() + 2);
    return units;
}

// The resource section at rva: one directory per level (type 16, name 1,
// language 0x409), the data entry, then VS_VERSIONINFO.
std::vector<uint8_t> ResourceSection(const FixtureVersion& version, uint32_t rva) {
    std::vector<uint8_t> fixed(kVersionFixedInfoBytes, 0);
    StoreLe32(&fixed[kVersionFixedSignatureField], kVersionFixedSignature);
    for (int half = 0; half < 2; ++half) {
        const uint16_t* parts = half == 0 ? version.fileVersion : version.productVersion;
        uint8_t* at = &fixed[half == 0 ? kVersionFixedFileVersion : kVersionFixedProductVersion];
        StoreLe32(at + kVersionHighWord, uint32_t(parts[0]) << 16 | parts[1]);
        StoreLe32(at + kVersionLowWord, uint32_t(parts[2]) << 16 | parts[3]);
    }
    std::vector<std::vector<uint8_t>> strings;
    for (const auto& string : version.strings) {
        strings.push_back(VersionBlock(string.first, kVersionBlockText, Utf16Z(string.second),
                                       uint16_t(string.second.size() + 1), {}));
    }
    // Nested from the inside out, as a block's length can be stored only once its children are
    // complete.
    const std::vector<uint8_t> info = VersionBlock(
        "VS_VERSION_INFO", 0, fixed, uint16_t(fixed.size()),
        {VersionBlock("StringFileInfo", kVersionBlockText, {}, 0,
                      {VersionBlock("040904B0", kVersionBlockText, {}, 0, strings)})});

    std::vector<uint8_t> data;
    const uint16_t ids[] = {kPeResourceTypeVersion, 1, 0x409};
    for (uint32_t level = 0; level < 3; ++level) {
        const std::size_t directory = Reserve(&data, kPeResourceDirectoryBytes + kPeResourceEntryBytes);
        StoreLe16(&data[directory + kPeResourceIdCount], 1);
        uint8_t* entry = &data[directory + kPeResourceDirectoryBytes];
        StoreLe32(entry + kPeResourceEntryName, ids[level]);
        // The size after reserving is where the next level, or finally the data entry, will begin.
        // These offsets count from the section's start, and the high bit marks one that leads to a
        // further directory.
        const uint32_t next = uint32_t(data.size());
        StoreLe32(entry + kPeResourceEntryData, level < 2 ? next | kPeResourceHighBit : next);
    }
    const std::size_t entry = Reserve(&data, kPeResourceDataEntryBytes);
    // Unlike the offsets above, the data entry holds an RVA, hence the added rva. The version
    // block is appended right at this position.
    StoreLe32(&data[entry + kPeResourceDataRva], rva + uint32_t(data.size()));
    StoreLe32(&data[entry + kPeResourceDataSize], uint32_t(info.size()));
    data.insert(data.end(), info.begin(), info.end());
    return data;
}

}  // namespace

// Defaults to a 32-bit x86 executable without relocations. BuildPe writes machine and
// characteristics as they stand and does not derive them from pe32Plus, relocations or exports, so
// a test that changes one sets the others too.
PeFixture::PeFixture()
    : machine(kPeMachineI386), fileCharacteristics(kPeFileExecutable | kPeFile32BitMachine | kPeFileRelocsStripped) {}

// The bound is the raw bytes, not the virtual size, so an address in a section's zero fill is not
// found. Comparing first keeps the unsigned subtraction from wrapping. The reference lasts until
// sections grows.
FixtureSection& PeFixture::SectionAt(uint32_t rva) {
    for (FixtureSection& section : sections) {
        if (rva >= section.rva && rva - section.rva < section.bytes.size()) return section;
    }
    throw std::logic_error("no fixture section holds RVA " + std::to_string(rva) + " in its bytes");
}

// The bytes must lie within a single section; a run that would pass its end throws before anything
// is written.
void PeFixture::Poke(uint32_t rva, const std::vector<uint8_t>& bytes) {
    FixtureSection& section = SectionAt(rva);
    if (rva - section.rva + bytes.size() > section.bytes.size()) throw std::logic_error("poke past a section's bytes");
    std::copy(bytes.begin(), bytes.end(), section.bytes.begin() + (rva - section.rva));
}

std::vector<uint8_t> BuildPe(const PeFixture& fixture) {
    if (fixture.pe32Plus && (!fixture.imports.empty() || !fixture.exports.empty())) {
        throw std::logic_error("the builder writes no 64-bit imports or exports");
    }
    // Added sections and placed IATs change this copy, so one fixture can be built again and
    // again.
    PeFixture placed = fixture;
    std::vector<FixtureSection>& sections = placed.sections;
    uint32_t nextRva = kSectionAlignment;
    // Finds the first free page behind the highest section, whatever their order: 0x1000 with an
    // extent of 0x52000 gives 0x53000.
    for (const FixtureSection& section : sections) nextRva = std::max(nextRva, AlignUp(section.rva + Extent(section), kSectionAlignment));
    PeDirectory directories[kPeDataDirectoryCount];
    auto addSection = [&](const char* name, std::vector<uint8_t> bytes, uint32_t characteristics) {
        const uint32_t rva = nextRva;
        nextRva = AlignUp(rva + uint32_t(bytes.size()), kSectionAlignment);
        // A braced list is evaluated from left to right, so the size is read before the bytes are
        // moved away.
        sections.push_back({name, rva, uint32_t(bytes.size()), characteristics, std::move(bytes)});
        return rva;
    };
    if (!fixture.imports.empty()) {
        // Has to equal the RVA addSection will take, since the tables are built for it; nothing
        // may add a section in between.
        const uint32_t rva = nextRva;
        std::vector<uint8_t> data = ImportSection(fixture.imports, rva, &placed);
        addSection(".idata", data, kDataSection);
        // The directory covers the descriptors with their zero terminator, not the whole section.
        directories[kPeImportDirectory] = {rva, uint32_t(fixture.imports.size() + 1) * kPeImportDescriptorBytes};
    }
    if (!fixture.exports.empty()) {
        std::vector<uint8_t> data = ExportSection(fixture.exports, nextRva);
        // Read before the data is moved into addSection.
        const uint32_t size = uint32_t(data.size());
        directories[kPeExportDirectory] = {addSection(".edata", std::move(data), kPeSectionInitializedData | kPeSectionRead), size};
    }
    if (fixture.version) {
        std::vector<uint8_t> data = ResourceSection(*fixture.version, nextRva);
        const uint32_t size = uint32_t(data.size());
        directories[kPeResourceDirectory] = {addSection(".rsrc", std::move(data), kPeSectionInitializedData | kPeSectionRead), size};
    }
    if (fixture.relocations) {
        // One block for the first page: one HIGHLOW entry and padding.
        std::vector<uint8_t> block(12, 0);
        StoreLe32(block.data(), kSectionAlignment);
        StoreLe32(block.data() + 4, uint32_t(block.size()));
        // The type fills the top four bits and the offset in the page the lower twelve: 3 << 12 is
        // 0x3000, at offset 0. The last two bytes stay zero as padding.
        StoreLe16(block.data() + 8, uint16_t(kRelocationHighLow << 12));
        directories[kPeBaseRelocationDirectory] = {addSection(".reloc", block, kPeSectionInitializedData | kPeSectionRead), 12};
    }

    const uint32_t optionalBytes = fixture.pe32Plus ? kOptionalHeader64Bytes : kPeOptionalHeader32Bytes;
    const uint32_t fileHeader = kPeHeaderOffset + kPeSignatureBytes;
    const uint32_t optional = fileHeader + kPeFileHeaderBytes;
    const uint32_t sectionTable = optional + optionalBytes;
    // Rounded up so that the first section's raw data starts aligned. PE32+ with three sections
    // needs 64 + 4 + 20 + 240 + 120 = 448 bytes and gets 512.
    const uint32_t headerBytes = AlignUp(sectionTable + uint32_t(sections.size()) * kPeSectionHeaderBytes, kFileAlignment);
    std::vector<uint8_t> file(headerBytes, 0);
    file[0] = 'M';
    file[1] = 'Z';
    StoreLe32(&file[kPeNewHeaderOffsetField], kPeHeaderOffset);
    std::memcpy(&file[kPeHeaderOffset], "PE\0\0", kPeSignatureBytes);
    StoreLe16(&file[fileHeader + kPeFileHeaderMachine], fixture.machine);
    StoreLe16(&file[fileHeader + kPeFileHeaderSectionCount], uint16_t(sections.size()));
    StoreLe16(&file[fileHeader + kPeFileHeaderOptionalBytes], uint16_t(optionalBytes));
    StoreLe16(&file[fileHeader + kPeFileHeaderCharacteristics], fixture.fileCharacteristics);

    uint8_t* o = &file[optional];
    StoreLe16(o + kPeOptionalHeaderMagic, fixture.pe32Plus ? kPeMagic32Plus : kPeMagic32);
    // Execution starts at the first section in list order, so a fixture with code puts that
    // section first.
    StoreLe32(o + kPeOptionalHeaderEntryPoint, sections.empty() ? 0 : sections.front().rva);
    // PE32+ has a 64-bit image base in place of BaseOfData and ImageBase, and
    // its directories 16 bytes further on.
    StoreLe32(o + (fixture.pe32Plus ? kPe32PlusImageBase : kPeOptionalHeaderImageBase), fixture.imageBase);
    StoreLe32(o + kPeOptionalHeaderSectionAlignment, kSectionAlignment);
    StoreLe32(o + kPeOptionalHeaderFileAlignment, kFileAlignment);
    StoreLe16(o + kPeOptionalHeaderOsVersion, 4);
    StoreLe16(o + kPeOptionalHeaderSubsystemVersion, 4);
    // Every added section has moved nextRva on, so it is now the aligned end of the image.
    StoreLe32(o + kPeOptionalHeaderSizeOfImage, nextRva);
    StoreLe32(o + kPeOptionalHeaderSizeOfHeaders, headerBytes);
    StoreLe16(o + kPeOptionalHeaderSubsystem, kSubsystemWindowsGui);
    StoreLe16(o + kPeOptionalHeaderDllCharacteristics, fixture.dllCharacteristics);
    const uint32_t directoryCountField =
        fixture.pe32Plus ? kPe32PlusDirectoryCount : kPeOptionalHeaderDirectoryCount;
    StoreLe32(o + directoryCountField, kPeDataDirectoryCount);
    // The directories follow their count, in both formats.
    uint8_t* const directoryTable = o + directoryCountField + (kPeDataDirectoriesOffset - kPeOptionalHeaderDirectoryCount);
    for (uint32_t i = 0; i < kPeDataDirectoryCount; ++i) {
        StoreLe32(directoryTable + kPeDataDirectoryBytes * i + kPeDataDirectoryRva, directories[i].rva);
        StoreLe32(directoryTable + kPeDataDirectoryBytes * i + kPeDataDirectorySize, directories[i].size);
    }

    for (std::size_t i = 0; i < sections.size(); ++i) {
        const FixtureSection& section = sections[i];
        // The file's size is a multiple of the file alignment here, at first from the headers and
        // then from the padded sections before this one.
        const uint32_t rawOffset = uint32_t(file.size());
        const uint32_t rawSize = AlignUp(uint32_t(section.bytes.size()), kFileAlignment);
        file.resize(rawOffset + rawSize, 0);
        std::copy(section.bytes.begin(), section.bytes.end(), file.begin() + rawOffset);
        // Taken after the resize, which may have moved the buffer; for the same reason o must not
        // be used from this loop on.
        uint8_t* header = &file[sectionTable + i * kPeSectionHeaderBytes];
        // A longer name is cut to the field's size, a shorter one is followed by the header's
        // zeros.
        std::memcpy(header, section.name.data(), std::min<std::size_t>(section.name.size(), kPeSectionNameBytes));
        StoreLe32(header + kPeSectionVirtualSize, Extent(section));
        StoreLe32(header + kPeSectionVirtualAddress, section.rva);
        StoreLe32(header + kPeSectionRawSize, rawSize);
        // A section without raw bytes states offset 0, not the place where the next one's data
        // begins.
        StoreLe32(header + kPeSectionRawOffset, rawSize != 0 ? rawOffset : 0);
        StoreLe32(header + kPeSectionCharacteristics, section.characteristics);
    }
    if (fixture.checksum) {
        // Comes last because the sum runs over the finished file; any later change of a byte makes
        // it stale.
        const uint32_t field = optional + kPeOptionalHeaderCheckSum;
        StoreLe32(&file[field], PeChecksum(file.data(), file.size(), field));
    }
    return file;
}

// Turns the build's absolute addresses into RVAs by taking off imageBase. BuildPe later writes the
// slot contents into .data through each import's iatRva.
PeFixture GameExecutableFixture(const GameBuild& build) {
    PeFixture fixture;
    fixture.imageBase = build.imageBase;
    const uint32_t codeRva = build.codeStart - build.imageBase;
    // The code's bytes run up to just past the call site; the rest of the
    // range is the section's zero fill. INT3 everywhere but the call.
    FixtureSection text{".text", codeRva, build.codeBytes, kPeSectionCode | kPeSectionExecute | kPeSectionRead,
                        std::vector<uint8_t>(TextCallNext(build) - build.codeStart + 16, 0xCC)};
    uint8_t call[kCallRel32Bytes];
    EncodeTextCall(build, build.hostTextRoutine, call);
    // The offset in the section is the distance from the code's start: a call site at 0x401B10
    // with code from 0x401000 lands at 0xB10.
    std::copy(call, call + kCallRel32Bytes, text.bytes.begin() + (build.textCallSite - build.codeStart));
    fixture.sections.push_back(text);

    const uint32_t firstSlot = std::min(build.messageBoxA.address, build.peekMessageA.address) - build.imageBase;
    const uint32_t lastSlot = std::max(build.messageBoxA.address, build.peekMessageA.address) - build.imageBase;
    // Rounds down to the page holding the lower slot. Slots at RVAs 0x6E2D0 and 0x6E2E0 give
    // 0x6E000 and 0x2E8 raw bytes: the 8 added cover the last slot and the zero entry that ends
    // its IAT.
    const uint32_t dataRva = firstSlot / kSectionAlignment * kSectionAlignment;
    fixture.sections.push_back(
        {".data", dataRva, AlignUp(lastSlot + 8 - dataRva, kSectionAlignment), kDataSection,
         std::vector<uint8_t>(lastSlot + 8 - dataRva, 0)});

    fixture.imports.push_back({"KERNEL32.dll", {{"ExitProcess", 0}}});
    // The slots as a linker lays out one DLL's imports: one IAT when they are
    // neighbours, a descriptor each otherwise.
    const GameImportSlot& first = build.messageBoxA.address < build.peekMessageA.address ? build.messageBoxA : build.peekMessageA;
    // first is a reference to a member of build, so comparing addresses tells which slot it took.
    const GameImportSlot& second = &first == &build.messageBoxA ? build.peekMessageA : build.messageBoxA;
    // Four bytes is one IAT entry. Slots 0x10 apart get two descriptors even when both name the
    // same DLL.
    if (second.address == first.address + 4 && std::strcmp(first.dll, second.dll) == 0) {
        fixture.imports.push_back({first.dll, {{first.function, 0}, {second.function, 0}}, first.address - build.imageBase});
    } else {
        fixture.imports.push_back({first.dll, {{first.function, 0}}, first.address - build.imageBase});
        fixture.imports.push_back({second.dll, {{second.function, 0}}, second.address - build.imageBase});
    }
    // The empty name makes ImportSection write the ordinal form.
    fixture.imports.push_back({build.soundDll, {{"", build.soundOrdinal}}});
    return fixture;
}

// Reads the built file back to find the descriptor, then overwrites its Name field in place.
// nameRva is stored unchecked, and a checksum already in the header is not renewed.
void SetImportNameRva(std::vector<uint8_t>* file, std::size_t index, uint32_t nameRva) {
    PeImage image;
    if (ReadPeImage(file->data(), file->size(), &image).status != PeStatus::kOk || index >= image.imports.size()) {
        throw std::logic_error("no import descriptor " + std::to_string(index));
    }
    const std::optional<uint32_t> at = RvaToFileOffset(
        image, image.directories[kPeImportDirectory].rva + uint32_t(index) * kPeImportDescriptorBytes,
        kPeImportDescriptorBytes);
    if (!at) throw std::logic_error("import descriptor " + std::to_string(index) + " lies in no section");
    StoreLe32(file->data() + *at + kPeImportName, nameRva);
}

// The code is sixteen RET instructions and the export points at the first. With a single export,
// base equals ordinal and the function table has one entry.
PeFixture DllFixture(uint16_t ordinal) {
    PeFixture fixture;
    fixture.imageBase = 0x10000000;
    fixture.fileCharacteristics = kPeFileExecutable | kPeFile32BitMachine | kPeFileDll;
    fixture.sections.push_back({".text", kSectionAlignment, 0, kPeSectionCode | kPeSectionExecute | kPeSectionRead,
                                std::vector<uint8_t>(16, 0xC3)});
    fixture.exports.push_back({ordinal, "", kSectionAlignment});
    return fixture;
}

// File and product version get the same four parts. BuildPe takes the result through the fixture's
// version field.
FixtureVersion ProductVersionFixture(const std::string& fileName) {
    FixtureVersion version;
    std::copy(kProductVersionParts, kProductVersionParts + 4, version.fileVersion);
    std::copy(kProductVersionParts, kProductVersionParts + 4, version.productVersion);
    version.strings = {{kVersionProductName, kProductName},
                       {"ProductVersion", kProductVersion},
                       {kVersionFileDescription, "a fixture"},
                       {kVersionOriginalFilename, fileName}};
    return version;
}
