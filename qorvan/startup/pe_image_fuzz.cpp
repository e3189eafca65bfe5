// Arbitrary bytes as a Windows image: read, every RVA it names mapped back
// into the file, its checksum taken. Whatever the reader accepts must lie
// inside the bytes it was given. Then recognised as the game: a known build,
// once installed, is that build still and installed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game_executable.h"
#include "pe_image.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckMapped(const PeImage& image, uint32_t rva, uint32_t count, std::size_t size) {
    const std::optional<uint32_t> offset = RvaToFileOffset(image, rva, count);
    if (offset) Check(uint64_t(*offset) + count <= size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    PeImage image;
    const PeReadResult result = ReadPeImage(data, size, &image);
    Check((result.status == PeStatus::kOk) == result.message.empty());
    PeChecksum(data, size, image.checksumFileOffset);
    if (result.status != PeStatus::kOk) return 0;
    for (const PeSection& section : image.sections) {
        Check(section.rawSize == 0 || uint64_t(section.rawOffset) + section.rawSize <= size);
        CheckMapped(image, section.virtualAddress, 1, size);
    }
    for (const PeImportedDll& dll : image.imports) {
        Check(uint64_t(dll.nameFileOffset) + dll.name.size() < size);
        Check(std::memcmp(data + dll.nameFileOffset, dll.name.data(), dll.name.size()) == 0);
        Check(FindImportedDll(image, dll.name.c_str()) != nullptr);
        for (const PeImport& function : dll.functions) {
            Check(function.name.size() <= kPeMaxNameBytes);
            Check(ImportAtIat(image, function.iatRva) != nullptr);
            CheckMapped(image, function.iatRva, 4, size);
        }
    }
    for (const PeExport& e : image.exports) CheckMapped(image, e.rva, 4, size);
    MayBeRelocated(image);

    const GameExecutable game = RecognizeGameExecutable(data, size);
    Check((game.kind == ExecutableKind::kGame) == game.problem.empty());
    if (game.build != nullptr && !game.installed) {
        const std::vector<uint8_t> installed = InstalledBytes(game, data, size);
        const GameExecutable again = RecognizeGameExecutable(installed.data(), installed.size());
        Check(again.build == game.build && again.installed);
    }
    return 0;
}
