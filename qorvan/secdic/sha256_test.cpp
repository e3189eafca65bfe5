/*
 * Checks the hash against published digests, both in one call and with the message fed in pieces
 * of many sizes. The fixture Sha256Hash selects the engine given as the test parameter and
 * restores the earlier one afterwards, because the selection is global to the process. An engine
 * that the CPU lacks is skipped, not failed.
 */
#include "sha256.h"

#include <gtest/gtest.h>

#include <string>

#include "test_hex.h"

namespace {

struct Sha256Vector {
    const char* name;
    std::string message;
    const char* digest;
};

// FIPS 180-4 examples (NIST CSRC "SHA256.pdf", "SHA2_Additional.pdf"), and the
// empty message.
const Sha256Vector kVectors[] = {
    {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc (one block)", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"448 bits (padding spills into a second block)",
     "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"896 bits (two blocks)",
     "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {"one million 'a'", std::string(1000000, 'a'),
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

// Feeds the first split bytes, then the rest in pieces of step bytes. split must not exceed the
// message length, and step must not be 0 or the loop would not advance.
std::string HashInPieces(const std::string& message, std::size_t split, std::size_t step) {
    Sha256Context ctx;
    Sha256Init(&ctx);
    Sha256Update(&ctx, message.data(), split);
    for (std::size_t at = split; at < message.size(); at += step) {
        std::size_t n = std::min(step, message.size() - at);
        Sha256Update(&ctx, message.data() + at, n);
    }
    uint8_t digest[kSha256DigestBytes];
    Sha256Final(&ctx, digest);
    return ToHex(digest, sizeof digest);
}

// Every test runs on each compression engine this CPU offers.
class Sha256Hash : public testing::TestWithParam<Sha256Engine> {
protected:
    void SetUp() override {
        // Read before the switch, so that TearDown can put it back.
        before_ = Sha256ActiveEngine();
        if (!Sha256UseEngine(GetParam())) GTEST_SKIP() << "this CPU lacks the engine";
    }
    void TearDown() override { Sha256UseEngine(before_); }

private:
    Sha256Engine before_ = Sha256Engine::kPortable;
};

INSTANTIATE_TEST_SUITE_P(Engines, Sha256Hash,
                         testing::Values(Sha256Engine::kPortable, Sha256Engine::kShaExtensions),
                         [](const testing::TestParamInfo<Sha256Engine>& info) {
                             return info.param == Sha256Engine::kPortable ? "Portable" : "ShaExtensions";
                         });

TEST_P(Sha256Hash, KnownAnswers) {
    for (const auto& v : kVectors) {
        uint8_t digest[kSha256DigestBytes];
        Sha256(v.message.data(), v.message.size(), digest);
        EXPECT_EQ(ToHex(digest, sizeof digest), v.digest) << v.name;
    }
}

TEST_P(Sha256Hash, EverySplitGivesTheSameDigest) {
    for (const auto& v : kVectors) {
        // Trying every split of the million-byte message would hash it a million times.
        if (v.message.size() > 1000) continue;
        for (std::size_t split = 0; split <= v.message.size(); ++split) {
            // A step longer than the message feeds the rest in one call, and is not 0 even for the
            // empty message.
            EXPECT_EQ(HashInPieces(v.message, split, v.message.size() + 1), v.digest)
                << v.name << ", split at " << split;
        }
        EXPECT_EQ(HashInPieces(v.message, 0, 1), v.digest) << v.name << ", byte by byte";
    }
}

TEST_P(Sha256Hash, LongMessageInUnevenPieces) {
    // Relies on the million-letter message staying fifth in the table.
    const auto& million = kVectors[4];
    // The sizes lie below, at and above the 64-byte block, so pending is filled, completed and
    // bypassed.
    for (std::size_t step : {7, 63, 64, 65, 4097}) {
        EXPECT_EQ(HashInPieces(million.message, 0, step), million.digest) << "pieces of " << step;
    }
}

TEST_P(Sha256Hash, WordsAreTheDigestReadBigEndian) {
    uint32_t words[8];
    Sha256Words("abc", 3, words);
    // The digest of "abc" starts with the bytes ba 78 16 bf, which this word holds as one integer
    // on any byte order.
    EXPECT_EQ(words[0], 0xba7816bfu);
    EXPECT_EQ(words[7], 0xf20015adu);
}

}  // namespace
