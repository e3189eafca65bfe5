// Arbitrary bytes as a Windows image: read, every RVA it names mapped back
// into the file, its checksum taken, its version resource read. Whatever the reader accepts must lie
// inside the bytes it was given. Then recognised as the game: installing a
// known build changes exactly one import's DLL name and the checksum, nothing
// else, and gives that build still, installed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game_executable.h"
#include "pe_image.h"

namespace {

// std::abort stays active in builds that define NDEBUG, where assert would vanish, and it ends the
// process so the fuzzer keeps the input.
void Check(bool condition) {
    if (!condition) std::abort();
}

// An RVA that maps nowhere is acceptable. One that maps must have all count bytes inside the file,
// and the sum is taken in 64 bits so that a large offset cannot wrap to a small one.
void CheckMapped(const PeImage& image, uint32_t rva, uint32_t count, std::size_t size) {
    const std::optional<uint32_t> offset = RvaToFileOffset(image, rva, count);
    if (offset) Check(uint64_t(*offset) + count <= size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    PeImage image;
    const PeReadResult result = ReadPeImage(data, size, &image);
    Check((result.status == PeStatus::kOk) == result.message.empty());
    // The checksum is taken before the status is looked at, so it also runs on refused input, with
    // whatever field offset the reader left in the image. The value is dropped.
    PeChecksum(data, size, image.checksumFileOffset);
    if (result.status != PeStatus::kOk) return 0;
    for (const PeSection& section : image.sections) {
        // A section without raw bytes reads nothing from the file, so its raw offset may hold any
        // number.
        Check(section.rawSize == 0 || uint64_t(section.rawOffset) + section.rawSize <= size);
        CheckMapped(image, section.virtualAddress, 1, size);
    }
    for (const PeImportedDll& dll : image.imports) {
        // Strictly less, because the NUL behind the name must lie in the file too.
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
    PeVersionInfo version;
    const PeVersionResult versionRead = ReadPeVersion(data, image, &version);
    Check((versionRead.status == PeVersionStatus::kDamaged) == !versionRead.message.empty());
    // Strings may be present only with kFound. An absent or damaged resource must leave the list
    // empty.
    Check(versionRead.status == PeVersionStatus::kFound || version.strings.empty());
    Check(version.strings.size() <= kPeMaxVersionStrings);

    const GameExecutable game = RecognizeGameExecutable(data, size, kKnownGameBuildList);
    Check((game.kind == ExecutableKind::kGame) == game.problem.empty());
    if (game.build != nullptr && !game.installed && game.sharedName.empty()) {
        const std::vector<uint8_t> installed = InstalledBytes(game, data, size);
        Check(installed.size() == size);
        // The range ends before the terminator, so a shorter name that needed a NUL of its own at
        // nameEnd would fail the comparison below.
        const uint64_t name = game.soundDllFileOffset, nameEnd = name + std::strlen(kTranslationDll);
        const uint64_t field = game.image.checksumFileOffset, fieldEnd = field + 4;
        for (std::size_t i = 0; i < size; ++i) {
            if (installed[i] == data[i]) continue;
            // A checksum of zero has to stay zero. The four bytes of the field may differ only
            // where the file already carried a checksum.
            Check((i >= name && i < nameEnd) || (game.image.checksum != 0 && i >= field && i < fieldEnd));
        }
        // The patched bytes go through the whole recogniser again, which shows that they still
        // parse as well as that they differ in the right places.
        const GameExecutable again = RecognizeGameExecutable(installed.data(), installed.size(), kKnownGameBuildList);
        Check(again.build == game.build && again.installed);
        const std::vector<PeImportedDll>& before = game.image.imports;
        const std::vector<PeImportedDll>& after = again.image.imports;
        Check(before.size() == after.size());
        std::size_t renamed = 0;
        for (std::size_t d = 0; d < before.size() && d < after.size(); ++d) {
            Check(before[d].nameFileOffset == after[d].nameFileOffset);
            Check(before[d].functions.size() == after[d].functions.size());
            for (std::size_t f = 0; f < before[d].functions.size() && f < after[d].functions.size(); ++f) {
                Check(before[d].functions[f].name == after[d].functions[f].name);
            }
            if (before[d].name == after[d].name) continue;
            ++renamed;
            Check(before[d].nameFileOffset == name && after[d].name == kTranslationDll);
        }
        // Two descriptors that point at the same name bytes would both count as renamed and fail
        // here.
        Check(renamed == 1);
    }
    return 0;
}
