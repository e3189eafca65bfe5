// The reader against the system and the linker (Windows tree only): the
// checksum as imagehlp's CheckSumMappedFile computes it, and this very
// program as GNU ld wrote it, checksum and imports.
#include <windows.h>
#include <imagehlp.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "game_build.h"
#include "pe_fixture.h"
#include "pe_image.h"

namespace {

TEST(PeImageOnWindows, ChecksumAgreesWithTheSystemOnEveryFixture) {
    PeFixture game = GameExecutableFixture(kGameBuild);
    game.checksum = true;
    PeFixture odd = DllFixture(1);
    odd.exports.push_back({2, "Named", 0x1004});
    for (const PeFixture* fixture : {&game, &odd}) {
        std::vector<uint8_t> file = BuildPe(*fixture);
        for (int variant = 0; variant < 3; ++variant) {
            // As built, with a byte changed, and one byte longer (an odd size).
            if (variant == 1) file[file.size() / 2] ^= 0xA5;
            if (variant == 2) file.push_back(0x7F);
            PeImage image;
            ASSERT_EQ(ReadPeImage(file.data(), file.size(), &image).status, PeStatus::kOk);
            // The system reads an odd size's last word whole: as in a mapped
            // file, the byte past the end is zero.
            std::vector<uint8_t> mapped = file;
            mapped.push_back(0);
            DWORD header = 0, system = 0;
            ASSERT_NE(CheckSumMappedFile(mapped.data(), DWORD(file.size()), &header, &system), nullptr);
            EXPECT_EQ(header, image.checksum) << "variant " << variant;
            EXPECT_EQ(PeChecksum(file.data(), file.size(), image.checksumFileOffset), system) << "variant " << variant;
        }
    }
}

TEST(PeImageOnWindows, ReadsThisProgramAsTheLinkerWroteIt) {
    wchar_t path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PeImage image;
    const PeReadResult read = ReadPeImage(file.data(), file.size(), &image);
    ASSERT_EQ(read.status, PeStatus::kOk) << read.message;
    EXPECT_EQ(image.machine, kPeMachineI386);
    EXPECT_NE(image.checksum, 0u);
    EXPECT_EQ(PeChecksum(file.data(), file.size(), image.checksumFileOffset), image.checksum);
    // This test's own import, resolved by the loader into the IAT word the reader names.
    const PeImportedDll* imagehlp = FindImportedDll(image, "imagehlp.dll");
    ASSERT_NE(imagehlp, nullptr);
    const PeImport* checkSum = nullptr;
    for (const PeImport& function : imagehlp->functions) {
        if (function.name == "CheckSumMappedFile") checkSum = &function;
    }
    ASSERT_NE(checkSum, nullptr);
    const auto base = reinterpret_cast<const uint8_t*>(GetModuleHandleW(nullptr));
    const void* filled = *reinterpret_cast<void* const*>(base + checkSum->iatRva);
    EXPECT_EQ(filled, reinterpret_cast<const void*>(GetProcAddress(GetModuleHandleW(L"imagehlp.dll"), "CheckSumMappedFile")));
}

}  // namespace
