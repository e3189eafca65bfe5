// The checksum against the system's own: imagehlp's CheckSumMappedFile over
// the same bytes (Windows tree only).
#include <windows.h>
#include <imagehlp.h>

#include <gtest/gtest.h>

#include <vector>

#include "game_build.h"
#include "pe_fixture.h"
#include "pe_image.h"

namespace {

TEST(PeChecksumOfTheSystem, AgreesOnEveryFixture) {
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

}  // namespace
