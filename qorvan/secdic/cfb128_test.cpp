#include "cfb128.h"

#include <gtest/gtest.h>

#include <vector>

#include "test_hex.h"

namespace {

// NIST SP 800-38A F.3.13 (CFB128-AES128.Encrypt) and F.3.14 (Decrypt).
const char kKey[] = "2b7e151628aed2a6abf7158809cf4f3c";
const char kIv[] = "000102030405060708090a0b0c0d0e0f";
const char kPlaintext[] =
    "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710";
const char kCiphertext[] =
    "3b3fd92eb72dad20333449f8e83cfb4a c8a64537a0b3a93fcde3cdad9f1ce58b"
    "26751f67a3cbb140b1808cf187a4f4df c04b05357c5d1c0eeac4c66f9ff7f2e6";

class Cfb128 : public ::testing::Test {
protected:
    void SetUp() override { Aes128ExpandKey(FromHex(kKey).data(), &schedule_); }
    Aes128Schedule schedule_;
    std::vector<uint8_t> iv_ = FromHex(kIv);
    std::vector<uint8_t> plain_ = FromHex(kPlaintext);
    std::vector<uint8_t> cipher_ = FromHex(kCiphertext);
};

TEST_F(Cfb128, EncryptKnownAnswer) {
    auto data = plain_;
    Cfb128Encrypt(&schedule_, iv_.data(), data.data(), data.size());
    EXPECT_EQ(ToHex(data), ToHex(cipher_));
}

TEST_F(Cfb128, DecryptKnownAnswer) {
    auto data = cipher_;
    Cfb128Decrypt(&schedule_, iv_.data(), data.data(), data.size());
    EXPECT_EQ(ToHex(data), ToHex(plain_));
}

// A short last segment uses the leading bytes of its keystream block, so every
// prefix of the vector encrypts to the same prefix of its ciphertext.
TEST_F(Cfb128, EveryPrefixLength) {
    for (std::size_t n = 0; n <= plain_.size(); ++n) {
        std::vector<uint8_t> data(plain_.begin(), plain_.begin() + n);
        Cfb128Encrypt(&schedule_, iv_.data(), data.data(), n);
        EXPECT_EQ(ToHex(data), ToHex(cipher_.data(), n)) << "encrypt " << n << " bytes";
        Cfb128Decrypt(&schedule_, iv_.data(), data.data(), n);
        EXPECT_EQ(ToHex(data), ToHex(plain_.data(), n)) << "decrypt " << n << " bytes";
    }
}

}  // namespace
