// make_shipped_game IN OUT [--other-slot-imports]
//
// Turns a linked test host (IN) into the game as shipped (OUT): the page of
// the import slots becomes a writable data section of its own, and a new
// import descriptor for user32.dll has the loader fill the two slots, as the
// game's own import address table is filled. With --other-slot-imports the
// slots receive MessageBoxW and PeekMessageW: another build, whose slots are
// other imports.
//
// The linker keeps one import directory and puts the slot page inside .text,
// so both are rewritten here: .text is split into three sections around the
// page, and a section appended at the end holds the descriptors (the linker's
// and the new one), the lookup table and the names.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "byte_order.h"
#include "game_build.h"
#include "pe_image.h"

namespace {

constexpr uint32_t kPageBytes = 0x1000;
// Optional header fields this tool rewrites, by offset from its start.
constexpr uint32_t kSlotSectionCharacteristics = kPeSectionInitializedData | kPeSectionRead | kPeSectionWrite;

uint32_t AlignUp(uint32_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

std::vector<uint8_t> ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot open ") + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const char* path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error(std::string("cannot write ") + path);
}

void WriteSectionHeader(uint8_t* at, const char* name, uint32_t virtualAddress, uint32_t virtualSize,
                        uint32_t rawOffset, uint32_t rawSize, uint32_t characteristics) {
    std::memset(at, 0, kPeSectionHeaderBytes);
    std::memcpy(at, name, std::min<std::size_t>(std::strlen(name), kPeSectionNameBytes));
    StoreLe32(at + kPeSectionVirtualSize, virtualSize);
    StoreLe32(at + kPeSectionVirtualAddress, virtualAddress);
    StoreLe32(at + kPeSectionRawSize, rawSize);
    StoreLe32(at + kPeSectionRawOffset, rawOffset);
    StoreLe32(at + kPeSectionCharacteristics, characteristics);
}

// The new import section: descriptors (the linker's, then user32.dll's for
// the slots, then the terminator), the lookup table, the hint/name entries
// and the DLL's name, laid out at `rva`.
std::vector<uint8_t> ImportSection(const std::vector<uint8_t>& file, const PeImage& image, uint32_t rva,
                                   const GameImportSlot& first, const char* firstFunction,
                                   const GameImportSlot& second, const char* secondFunction,
                                   uint32_t* descriptorBytes) {
    std::vector<uint8_t> old;
    const PeDirectory& imports = image.directories[kPeImportDirectory];
    for (uint32_t at = imports.rva;; at += kPeImportDescriptorBytes) {
        auto offset = RvaToFileOffset(image, at, kPeImportDescriptorBytes);
        if (!offset) throw std::runtime_error("the import directory lies outside the file");
        const uint8_t* descriptor = &file[*offset];
        if (LoadLe32(descriptor + kPeImportName) == 0 || LoadLe32(descriptor + kPeImportFirstThunk) == 0) break;
        old.insert(old.end(), descriptor, descriptor + kPeImportDescriptorBytes);
    }
    if (second.address != first.address + 4) throw std::runtime_error("the slots are not adjacent words");

    const uint32_t descriptors = uint32_t(old.size()) + 2 * kPeImportDescriptorBytes;
    const uint32_t lookup = descriptors;  // two entries and a terminator
    const uint32_t names = lookup + 12;
    std::vector<uint8_t> section(names);
    std::memcpy(section.data(), old.data(), old.size());
    auto appendName = [&](const char* text, bool hint) {
        const uint32_t at = uint32_t(section.size());
        if (hint) section.insert(section.end(), {0, 0});
        section.insert(section.end(), text, text + std::strlen(text) + 1);
        if (section.size() % 2 != 0) section.push_back(0);
        return rva + at;
    };
    const uint32_t firstName = appendName(firstFunction, true);
    const uint32_t secondName = appendName(secondFunction, true);
    const uint32_t dllName = appendName(first.dll, false);
    StoreLe32(&section[lookup], firstName);
    StoreLe32(&section[lookup + 4], secondName);
    uint8_t* added = &section[old.size()];
    StoreLe32(added + kPeImportOriginalFirstThunk, rva + lookup);
    StoreLe32(added + kPeImportName, dllName);
    StoreLe32(added + kPeImportFirstThunk, first.address - image.imageBase);  // the slots themselves
    *descriptorBytes = descriptors;
    return section;
}

std::vector<uint8_t> MakeShipped(std::vector<uint8_t> file, bool otherSlotImports) {
    PeImage image;
    const PeReadResult read = ReadPeImage(file.data(), file.size(), &image);
    if (read.status != PeStatus::kOk) throw std::runtime_error(read.message);
    const GameBuild& build = kGameBuild;
    const uint32_t pageRva = (build.messageBoxA.address - build.imageBase) / kPageBytes * kPageBytes;
    const PeSection* code = SectionOfRva(image, pageRva);
    if (code == nullptr || code->virtualAddress >= pageRva) throw std::runtime_error("no code section holds the slots");

    const uint32_t peHeader = LoadLe32(&file[kPeNewHeaderOffsetField]);
    const uint32_t fileHeader = peHeader + kPeSignatureBytes;
    const uint32_t optional = fileHeader + kPeFileHeaderBytes;
    const uint32_t sectionTable = optional + LoadLe16(&file[fileHeader + kPeFileHeaderOptionalBytes]);
    const uint32_t sectionCount = LoadLe16(&file[fileHeader + kPeFileHeaderSectionCount]);
    const uint32_t sectionAlignment = LoadLe32(&file[optional + kPeOptionalHeaderSectionAlignment]);
    const uint32_t fileAlignment = LoadLe32(&file[optional + kPeOptionalHeaderFileAlignment]);
    if (sectionTable + (sectionCount + 3) * kPeSectionHeaderBytes > image.sizeOfHeaders) {
        throw std::runtime_error("no room for three more section headers (link with -s)");
    }

    // The code section split around the slot page: code, slots, code.
    std::vector<uint8_t> headers(file.begin() + sectionTable,
                                 file.begin() + sectionTable + sectionCount * kPeSectionHeaderBytes);
    std::size_t index = std::size_t(code - image.sections.data());
    uint8_t split[3 * kPeSectionHeaderBytes];
    const uint32_t head = pageRva - code->virtualAddress;
    const uint32_t tail = head + kPageBytes;
    WriteSectionHeader(split, code->name.c_str(), code->virtualAddress, head, code->rawOffset, head,
                       code->characteristics);
    WriteSectionHeader(split + kPeSectionHeaderBytes, ".slots", pageRva, kPageBytes, code->rawOffset + head,
                       kPageBytes, kSlotSectionCharacteristics);
    WriteSectionHeader(split + 2 * kPeSectionHeaderBytes, ".text2", pageRva + kPageBytes, code->virtualSize - tail,
                       code->rawOffset + tail, code->rawSize - tail, code->characteristics);
    headers.erase(headers.begin() + index * kPeSectionHeaderBytes,
                  headers.begin() + (index + 1) * kPeSectionHeaderBytes);
    headers.insert(headers.begin() + index * kPeSectionHeaderBytes, split, split + sizeof split);

    // The import section after everything else, in memory and in the file.
    uint32_t end = 0;
    for (const PeSection& s : image.sections) {
        end = std::max(end, s.virtualAddress + std::max(s.virtualSize, s.rawSize));
    }
    const uint32_t importRva = AlignUp(end, sectionAlignment);
    uint32_t descriptorBytes = 0;
    const GameImportSlot& box = build.messageBoxA;
    const GameImportSlot& peek = build.peekMessageA;
    std::vector<uint8_t> imports =
        ImportSection(file, image, importRva, box, otherSlotImports ? "MessageBoxW" : box.function, peek,
                      otherSlotImports ? "PeekMessageW" : peek.function, &descriptorBytes);
    const uint32_t importRaw = AlignUp(uint32_t(file.size()), fileAlignment);
    const uint32_t importRawSize = AlignUp(uint32_t(imports.size()), fileAlignment);
    uint8_t added[kPeSectionHeaderBytes];
    WriteSectionHeader(added, ".imports", importRva, uint32_t(imports.size()), importRaw, importRawSize,
                       kPeSectionInitializedData | kPeSectionRead);
    headers.insert(headers.end(), added, added + sizeof added);

    std::copy(headers.begin(), headers.end(), file.begin() + sectionTable);
    StoreLe16(&file[fileHeader + kPeFileHeaderSectionCount], uint16_t(sectionCount + 3));
    StoreLe32(&file[optional + kPeOptionalHeaderSizeOfImage], AlignUp(importRva + uint32_t(imports.size()), sectionAlignment));
    const uint32_t directory = optional + kPeDataDirectoriesOffset + kPeImportDirectory * 8;
    StoreLe32(&file[directory], importRva);
    StoreLe32(&file[directory + 4], descriptorBytes);
    file.resize(importRaw, 0);
    imports.resize(importRawSize, 0);
    file.insert(file.end(), imports.begin(), imports.end());
    StoreLe32(&file[image.checksumFileOffset], PeChecksum(file.data(), file.size(), image.checksumFileOffset));
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    const bool other = argc == 4 && std::strcmp(argv[3], "--other-slot-imports") == 0;
    if (argc != 3 && !other) {
        std::fprintf(stderr, "usage: make_shipped_game IN OUT [--other-slot-imports]\n");
        return 2;
    }
    try {
        WriteFile(argv[2], MakeShipped(ReadFile(argv[1]), other));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_shipped_game: %s\n", error.what());
        return 1;
    }
    return 0;
}
