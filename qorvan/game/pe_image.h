// A portable reader of Windows executables and DLLs in the PE32 format: the
// headers, sections, imports and exports that installing and checking the game
// need, read from the file's bytes alone. Every offset and size is checked
// against the file: a truncated or hostile file gives a status and a message,
// never a read outside it.
//
// The fields read, little-endian, offsets in bytes:
//
// DOS header, at file offset 0
//   0    2  "MZ"
//   60   4  e_lfanew: file offset of the PE signature "PE\0\0"
// File header, 20 bytes after the signature
//   0    2  Machine                0x014C i386, 0x8664 x86-64
//   2    2  NumberOfSections
//   16   2  SizeOfOptionalHeader
//   18   2  Characteristics        0x0001 relocations stripped, 0x0002 executable, 0x2000 DLL
// Optional header, after the file header (PE32; PE32+ is recognised only)
//   0    2  Magic                  0x10B PE32, 0x20B PE32+
//   28   4  ImageBase
//   56   4  SizeOfImage
//   60   4  SizeOfHeaders
//   64   4  CheckSum               0: the header holds none
//   70   2  DllCharacteristics     0x0040 dynamic base: the loader may move the image
//   92   4  NumberOfRvaAndSizes    data directories that follow (at most 16 are used)
//   96  8n  data directories, RVA and size each: 0 exports, 1 imports, 5 base relocations
// Section headers, 40 bytes each, after the optional header
//   0    8  Name, NUL-padded
//   8    4  VirtualSize            0: SizeOfRawData
//   12   4  VirtualAddress (RVA)
//   16   4  SizeOfRawData
//   20   4  PointerToRawData       file offset of the section's bytes
//   36   4  Characteristics        0x20000000 execute, 0x40000000 read, 0x80000000 write
// Import descriptors, 20 bytes each; one whose Name or FirstThunk is 0 ends them
//   0    4  OriginalFirstThunk     RVA of the lookup table (0: FirstThunk's array is read)
//   12   4  Name                   RVA of the DLL's NUL-terminated name
//   16   4  FirstThunk             RVA of the import address table (IAT) the loader fills
// Lookup table entries, 4 bytes each, 0 ends them: bit 31 set, the ordinal in
//   bits 0..15; otherwise the RVA of a 2-byte hint and the NUL-terminated name.
//   Entry i of the lookup table is filled into IAT word FirstThunk + 4 i.
// Export directory, 40 bytes
//   16   4  Base                   the ordinal of entry 0
//   20   4  NumberOfFunctions      entries of AddressOfFunctions (RVA 0: no export)
//   24   4  NumberOfNames
//   28   4  AddressOfFunctions     RVA of 4-byte RVAs
//   32   4  AddressOfNames         RVA of 4-byte RVAs of NUL-terminated names
//   36   4  AddressOfNameOrdinals  RVA of 2-byte indexes into AddressOfFunctions
//
// Resource directory (data directory 2), three levels deep: type, name,
// language. Offsets in it count from its own start.
//   12   2  NumberOfNamedEntries
//   14   2  NumberOfIdEntries      entries follow the 16-byte header, 8 bytes each:
//   +0   4  Name                   bit 31 set: a named entry; else the ID in bits 0..15
//   +4   4  OffsetToData           bit 31 set: a subdirectory's offset; else a data entry's
// Resource data entry, 16 bytes
//   0    4  OffsetToData           the RVA of the resource's bytes
//   4    4  Size
// Version resource (type 16): blocks nested in one another, each 4-aligned
//   0    2  wLength                the block's bytes, children included
//   2    2  wValueLength           the value's bytes (binary) or UTF-16 units (text)
//   4    2  wType                  0 binary, 1 text
//   6       szKey                  UTF-16, NUL-terminated, then padding to 4
//           Value, padding to 4, then the children
// The root "VS_VERSION_INFO" holds VS_FIXEDFILEINFO, 52 bytes:
//   0    4  dwSignature            0xFEEF04BD
//   8    8  dwFileVersionMS, LS    major << 16 | minor, build << 16 | revision
//   16   8  dwProductVersionMS, LS
// and the child "StringFileInfo", whose children are string tables (keyed by
// language and code page, e.g. "040904B0") of strings keyed by name.
//
// An RVA maps into the file through the section that holds it: file offset =
// PointerToRawData + (RVA - VirtualAddress), inside the first min(VirtualSize,
// SizeOfRawData) bytes of the section; the headers map to themselves below
// SizeOfHeaders. Bytes beyond a section's raw data are zeros in memory and in
// no file: a table or name there is malformed here.
//
// The checksum: the file read as 16-bit little-endian words (an odd last byte
// padded with zero), the 4 bytes of CheckSum taken as zero, summed with the
// carry folded back into the low 16 bits after each word, plus the file's size.
#ifndef QORVAN_GAME_PE_IMAGE_H
#define QORVAN_GAME_PE_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

constexpr uint16_t kPeMachineI386 = 0x014C;
constexpr uint16_t kPeMachineAmd64 = 0x8664;

constexpr uint16_t kPeFileRelocsStripped = 0x0001;
constexpr uint16_t kPeFileExecutable = 0x0002;
constexpr uint16_t kPeFile32BitMachine = 0x0100;
constexpr uint16_t kPeFileDll = 0x2000;

constexpr uint16_t kPeDllDynamicBase = 0x0040;

constexpr uint32_t kPeSectionCode = 0x00000020;
constexpr uint32_t kPeSectionInitializedData = 0x00000040;
constexpr uint32_t kPeSectionExecute = 0x20000000;
constexpr uint32_t kPeSectionRead = 0x40000000;
constexpr uint32_t kPeSectionWrite = 0x80000000;

constexpr uint16_t kPeMagic32 = 0x10B;
constexpr uint16_t kPeMagic32Plus = 0x20B;

// Where the structures above lie, for those who write them (the installer,
// test fixtures).
constexpr uint32_t kPeNewHeaderOffsetField = 60;
constexpr uint32_t kPeSignatureBytes = 4;
constexpr uint32_t kPeFileHeaderBytes = 20;
constexpr uint32_t kPeOptionalHeader32Bytes = 224;  // with 16 data directories
constexpr uint32_t kPeOptionalHeaderCheckSum = 64;
constexpr uint32_t kPeDataDirectoriesOffset = 96;
constexpr uint32_t kPeDataDirectoryCount = 16;
constexpr uint32_t kPeSectionHeaderBytes = 40;
constexpr uint32_t kPeSectionNameBytes = 8;
constexpr uint32_t kPeImportDescriptorBytes = 20;
constexpr uint32_t kPeExportDirectoryBytes = 40;
constexpr uint32_t kPeThunkOrdinalFlag = 0x80000000;

// Fields of the structures above, by offset, for the reader and the fixtures
// that write them.
constexpr uint32_t kPeFileHeaderMachine = 0;
constexpr uint32_t kPeFileHeaderSectionCount = 2;
constexpr uint32_t kPeFileHeaderOptionalBytes = 16;
constexpr uint32_t kPeFileHeaderCharacteristics = 18;
constexpr uint32_t kPeOptionalHeaderMagic = 0;
constexpr uint32_t kPeOptionalHeaderEntryPoint = 16;
constexpr uint32_t kPeOptionalHeaderImageBase = 28;
constexpr uint32_t kPeOptionalHeaderSectionAlignment = 32;
constexpr uint32_t kPeOptionalHeaderFileAlignment = 36;
constexpr uint32_t kPeOptionalHeaderOsVersion = 40;
constexpr uint32_t kPeOptionalHeaderSubsystemVersion = 48;
constexpr uint32_t kPeOptionalHeaderSizeOfImage = 56;
constexpr uint32_t kPeOptionalHeaderSizeOfHeaders = 60;
constexpr uint32_t kPeOptionalHeaderSubsystem = 68;
constexpr uint32_t kPeOptionalHeaderDllCharacteristics = 70;
constexpr uint32_t kPeOptionalHeaderDirectoryCount = 92;
constexpr uint32_t kPeDataDirectoryBytes = 8;
constexpr uint32_t kPeDataDirectoryRva = 0;
constexpr uint32_t kPeDataDirectorySize = 4;
constexpr uint32_t kPeSectionVirtualSize = 8;
constexpr uint32_t kPeSectionVirtualAddress = 12;
constexpr uint32_t kPeSectionRawSize = 16;
constexpr uint32_t kPeSectionRawOffset = 20;
constexpr uint32_t kPeSectionCharacteristics = 36;
constexpr uint32_t kPeImportOriginalFirstThunk = 0;
constexpr uint32_t kPeImportName = 12;
constexpr uint32_t kPeImportFirstThunk = 16;
constexpr uint32_t kPeExportDllName = 12;
constexpr uint32_t kPeExportBase = 16;
constexpr uint32_t kPeExportFunctionCount = 20;
constexpr uint32_t kPeExportNameCount = 24;
constexpr uint32_t kPeExportFunctions = 28;
constexpr uint32_t kPeExportNames = 32;
constexpr uint32_t kPeExportNameOrdinals = 36;

constexpr uint32_t kPeResourceDirectoryBytes = 16;
constexpr uint32_t kPeResourceNamedCount = 12;
constexpr uint32_t kPeResourceIdCount = 14;
constexpr uint32_t kPeResourceEntryBytes = 8;
constexpr uint32_t kPeResourceEntryName = 0;
constexpr uint32_t kPeResourceEntryData = 4;
constexpr uint32_t kPeResourceHighBit = 0x80000000;  // a named entry, or a subdirectory
constexpr uint32_t kPeResourceDataEntryBytes = 16;
constexpr uint32_t kPeResourceDataRva = 0;
constexpr uint32_t kPeResourceDataSize = 4;
constexpr uint16_t kPeResourceTypeVersion = 16;

constexpr uint32_t kVersionBlockLength = 0;
constexpr uint32_t kVersionBlockValueLength = 2;
constexpr uint32_t kVersionBlockType = 4;
constexpr uint32_t kVersionBlockKey = 6;
constexpr uint16_t kVersionBlockText = 1;
constexpr uint32_t kVersionFixedInfoBytes = 52;
constexpr uint32_t kVersionFixedSignatureField = 0;
constexpr uint32_t kVersionFixedSignature = 0xFEEF04BD;
constexpr uint32_t kVersionFixedFileVersion = 8;
constexpr uint32_t kVersionFixedProductVersion = 16;
// A version is two words: major << 16 | minor, then build << 16 | revision.
constexpr uint32_t kVersionHighWord = 0;
constexpr uint32_t kVersionLowWord = 4;

enum PeDataDirectory : uint32_t {
    kPeExportDirectory = 0,
    kPeImportDirectory = 1,
    kPeResourceDirectory = 2,
    kPeBaseRelocationDirectory = 5,
};

// Limits past which a file is taken as hostile rather than read on: far above
// what any executable or DLL holds.
constexpr std::size_t kPeMaxNameBytes = 1024;
constexpr std::size_t kPeMaxImportedDlls = 4096;
constexpr std::size_t kPeMaxImports = 65536;
constexpr std::size_t kPeMaxExports = 65536;
constexpr std::size_t kPeMaxVersionStrings = 256;

struct PeSection {
    std::string name;  // up to 8 bytes, without the padding
    uint32_t virtualAddress;
    uint32_t virtualSize;  // as the header gives it
    uint32_t rawOffset;
    uint32_t rawSize;
    uint32_t characteristics;
};

struct PeImport {
    bool byOrdinal;
    uint16_t ordinal;      // when byOrdinal
    uint16_t hint;         // when by name
    std::string name;      // when by name
    uint32_t nameFileOffset;  // when by name: where the name's bytes lie in the file
    uint32_t iatRva;       // the IAT word the loader fills with this function
};

struct PeImportedDll {
    std::string name;
    uint32_t nameRva;
    uint32_t nameFileOffset;  // where the name's bytes lie in the file
    uint32_t lookupRva;       // OriginalFirstThunk, or FirstThunk when that is 0
    uint32_t iatRva;          // FirstThunk
    std::vector<PeImport> functions;
};

struct PeExport {
    uint16_t ordinal;
    uint32_t rva;
    std::string name;  // empty: exported by ordinal only
};

struct PeDirectory {
    uint32_t rva = 0;
    uint32_t size = 0;
};

struct PeImage {
    uint16_t machine = 0;
    uint16_t magic = 0;
    uint16_t fileCharacteristics = 0;
    uint16_t dllCharacteristics = 0;
    uint32_t imageBase = 0;
    uint32_t sizeOfImage = 0;
    uint32_t sizeOfHeaders = 0;
    uint32_t checksum = 0;
    uint32_t checksumFileOffset = 0;
    PeDirectory directories[kPeDataDirectoryCount];  // absent ones zero
    std::vector<PeSection> sections;
    std::vector<PeImportedDll> imports;
    std::vector<PeExport> exports;
};

enum class PeStatus {
    kOk,
    kNotPe,      // no MZ header or no PE signature: not an executable at all
    kPe32Plus,   // a 64-bit image: headers up to the magic are filled in
    kTruncated,  // a structure runs past the end of the file
    kMalformed,  // a structure points nowhere or breaks a limit
};

struct PeReadResult {
    PeStatus status;
    std::string message;  // for people; empty when kOk
};

// Reads the image in bytes[0, size); nothing of the bytes is kept.
PeReadResult ReadPeImage(const uint8_t* bytes, std::size_t size, PeImage* image);

// The section whose virtual extent holds rva, or null.
const PeSection* SectionOfRva(const PeImage& image, uint32_t rva);

// The file offset of the `count` bytes at rva, when all of them lie in the
// file within one section (or the headers).
std::optional<uint32_t> RvaToFileOffset(const PeImage& image, uint32_t rva, uint32_t count = 1);

// The RVA of a file offset inside a section's raw data or the headers.
std::optional<uint32_t> FileOffsetToRva(const PeImage& image, uint32_t offset);

// The import the loader writes into the IAT word at iatRva, or null; *dll
// receives its DLL when given.
const PeImport* ImportAtIat(const PeImage& image, uint32_t iatRva, const PeImportedDll** dll = nullptr);

// The DLL's entry of the import directory (names compared as the loader does,
// ignoring ASCII case), or null.
const PeImportedDll* FindImportedDll(const PeImage& image, const char* dll);

// True when the loader may load the image elsewhere than its image base: a
// dynamic base with base relocations to apply.
bool MayBeRelocated(const PeImage& image);

// The checksum of the file's bytes as the header's CheckSum holds it, the
// field itself at checksumFileOffset counted as zero.
uint32_t PeChecksum(const uint8_t* bytes, std::size_t size, uint32_t checksumFileOffset);

// A version resource: the fixed versions and the strings of its first
// string table, converted to UTF-8.
struct PeVersionInfo {
    uint16_t fileVersion[4] = {};     // major, minor, build, revision
    uint16_t productVersion[4] = {};
    std::vector<std::pair<std::string, std::string>> strings;  // key, value, in file order

    // The value of `key`, or empty.
    std::string String(const char* key) const;
};

enum class PeVersionStatus {
    kFound,
    kAbsent,   // no resources, or none of the version type
    kDamaged,  // a structure points outside the file or its block
};

struct PeVersionResult {
    PeVersionStatus status;
    std::string message;  // for people; empty when kFound or kAbsent
};

// The image's version resource (the first of its names and languages), read
// from the bytes `image` was read from.
PeVersionResult ReadPeVersion(const uint8_t* bytes, const PeImage& image, PeVersionInfo* info);

// "1.2.3" of a version's first three parts.
std::string VersionText(const uint16_t (&version)[4]);

// "a.dll" equals "A.DLL": ASCII letters compared without case.
bool SameDllName(const std::string& a, const char* b);

#endif
