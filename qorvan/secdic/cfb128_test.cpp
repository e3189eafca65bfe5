#include "cfb128.h"

#include <gtest/gtest.h>

#include <vector>

#include "aes128_test_engines.h"
#include "sha256.h"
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

// 1000 bytes (i * 7 + 3) mod 256 under the same key and IV: the SHA-256 of
// their ciphertext, as OpenSSL's aes-128-cfb gives it. Long enough for every
// way decryption groups its blocks, and the length of a long translation.
constexpr std::size_t kLongBytes = 1000;
const char kLongCiphertextDigest[] = "0dd73c7652a00a49e05b89ab2b566d707af5ba95e62b1edc0ad1847e92e8cd8b";

class Cfb128 : public AesEngineTest {
protected:
    void SetUp() override {
        AesEngineTest::SetUp();
        if (IsSkipped()) return;
        Aes128ExpandKey(FromHex(kKey).data(), &schedule_);
    }
    Aes128Schedule schedule_;
    std::vector<uint8_t> iv_ = FromHex(kIv);
    std::vector<uint8_t> plain_ = FromHex(kPlaintext);
    std::vector<uint8_t> cipher_ = FromHex(kCiphertext);
};
QORVAN_ON_EACH_AES_ENGINE(Cfb128);

TEST_P(Cfb128, EncryptKnownAnswer) {
    auto data = plain_;
    Cfb128Encrypt(&schedule_, iv_.data(), data.data(), data.size());
    EXPECT_EQ(ToHex(data), ToHex(cipher_));
}

TEST_P(Cfb128, DecryptKnownAnswer) {
    auto data = cipher_;
    Cfb128Decrypt(&schedule_, iv_.data(), data.data(), data.size());
    EXPECT_EQ(ToHex(data), ToHex(plain_));
}

// A short last segment uses the leading bytes of its keystream block, so every
// prefix of the vector encrypts to the same prefix of its ciphertext.
TEST_P(Cfb128, EveryPrefixLength) {
    for (std::size_t n = 0; n <= plain_.size(); ++n) {
        std::vector<uint8_t> data(plain_.begin(), plain_.begin() + n);
        Cfb128Encrypt(&schedule_, iv_.data(), data.data(), n);
        EXPECT_EQ(ToHex(data), ToHex(cipher_.data(), n)) << "encrypt " << n << " bytes";
        Cfb128Decrypt(&schedule_, iv_.data(), data.data(), n);
        EXPECT_EQ(ToHex(data), ToHex(plain_.data(), n)) << "decrypt " << n << " bytes";
    }
}

// The long vector, then each of its prefixes both ways: every count of whole
// blocks and every short end, in each group size decryption uses.
TEST_P(Cfb128, LongMessageEveryPrefixLength) {
    std::vector<uint8_t> plain(kLongBytes);
    for (std::size_t i = 0; i < kLongBytes; ++i) plain[i] = uint8_t(i * 7 + 3);
    auto cipher = plain;
    Cfb128Encrypt(&schedule_, iv_.data(), cipher.data(), cipher.size());
    uint8_t digest[kSha256DigestBytes];
    Sha256(cipher.data(), cipher.size(), digest);
    ASSERT_EQ(ToHex(digest, sizeof digest), kLongCiphertextDigest);

    for (std::size_t n = 0; n <= kLongBytes; ++n) {
        // With one byte past the end, which neither direction may touch.
        std::vector<uint8_t> data(plain.begin(), plain.begin() + n);
        data.push_back(0xA5);
        Cfb128Encrypt(&schedule_, iv_.data(), data.data(), n);
        ASSERT_EQ(ToHex(data), ToHex(cipher.data(), n) + "a5") << "encrypt " << n << " bytes";
        Cfb128Decrypt(&schedule_, iv_.data(), data.data(), n);
        ASSERT_EQ(ToHex(data), ToHex(plain.data(), n) + "a5") << "decrypt " << n << " bytes";
    }
}

}  // namespace
