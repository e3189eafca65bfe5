// The dictionary's hot paths, each beside the same work done by OpenSSL's EVP
// in the same run. SHA-256 and AES run on each engine this CPU offers; run with
// OPENSSL_ia32cap=:~0x20000000 to compare the portable SHA-256 against OpenSSL
// without the SHA extensions.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "aes128.h"
#include "cfb128.h"
#include "secdic.h"
#include "sha256.h"

namespace {

// The size of the source list and of the dictionary filled from it; the lookup loops also wrap at
// it, so their indices stay within the list.
constexpr int kPairs = 1000000;

// A fixed pattern, the same in each run: byte 2 is 2 * 131 + 7 = 269, kept as 13. As 131 is odd,
// 256 bytes in a row take every value once.
std::vector<uint8_t> Message(std::size_t len) {
    std::vector<uint8_t> bytes(len);
    for (std::size_t i = 0; i < len; ++i) bytes[i] = uint8_t(i * 131 + 7);
    return bytes;
}

// Sources and translations shaped like script lines: 20 to 60 bytes of UTF-8.
const std::vector<std::string>& Sources() {
    static const std::vector<std::string> sources = [] {
        std::vector<std::string> s;
        s.reserve(kPairs);
        // The product is taken in 64 bits because the last one, 999,999 * 7919 = 7,918,992,081,
        // does not fit in 32. The numbers are all different, so no source repeats. Each source is
        // 23 to 32 bytes, which SHA-256 hashes as one block.
        for (int i = 0; i < kPairs; ++i) s.push_back("\xe3\x80\x8c" "source line number " + std::to_string(int64_t(i) * 7919));
        return s;
    }();
    return sources;
}

// 15 fixed bytes and one to six digits, so 16 to 21 bytes; the fixed buffers of the benchmarks
// below rely on this being short.
std::string TranslationOf(int i) { return "\xe8\xaf\x91" "translation " + std::to_string(i); }

void BM_Sha256_Ours(benchmark::State& state, Sha256Engine engine) {
    // The engine is a setting of the whole process. It is put back at the end, or the dictionary
    // benchmarks that run later would hash on whichever engine was tried last.
    const Sha256Engine before = Sha256ActiveEngine();
    if (!Sha256UseEngine(engine)) {
        state.SkipWithError("this CPU lacks the engine");
        return;
    }
    auto msg = Message(std::size_t(state.range(0)));
    uint8_t digest[32];
    for (auto _ : state) {
        Sha256(msg.data(), msg.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    Sha256UseEngine(before);
}

void BM_Sha256_OpenSSL(benchmark::State& state) {
    auto msg = Message(std::size_t(state.range(0)));
    uint8_t digest[32];
    unsigned len = 0;
    // The context is made once, outside the timed loop; only resetting it, hashing and finishing
    // are measured for each message.
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const EVP_MD* md = EVP_sha256();
    for (auto _ : state) {
        EVP_DigestInit_ex(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, msg.data(), msg.size());
        EVP_DigestFinal_ex(ctx, digest, &len);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_CTX_free(ctx);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// Both implementations get this key and the IV below, so they do the same work on the same
// starting bytes.
const uint8_t kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                          0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
const uint8_t kIv[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

enum class Direction { kEncrypt, kDecrypt };

// Selects an AES engine for one benchmark and restores the one before.
class AesEngineScope {
public:
    // The active engine is read in the initializer, before the body changes it. SkipWithError only
    // marks the benchmark and does not leave it, so the caller must test Ok() and return.
    AesEngineScope(benchmark::State& state, Aes128Engine engine) : before_(Aes128ActiveEngine()) {
        ok_ = Aes128UseEngine(engine);
        if (!ok_) state.SkipWithError("this CPU lacks the engine");
    }
    ~AesEngineScope() { Aes128UseEngine(before_); }
    bool Ok() const { return ok_; }

private:
    Aes128Engine before_;
    bool ok_;
};

// Works in place, so each pass takes the previous pass's output as its input; the length stays the
// same. The scope object must live until the function ends, because its destructor switches the
// engine back.
void BM_Aes128Cfb_Ours(benchmark::State& state, Aes128Engine engine, Direction direction) {
    AesEngineScope scope(state, engine);
    if (!scope.Ok()) return;
    auto buffer = Message(std::size_t(state.range(0)));
    Aes128Schedule schedule;
    // Expanded once before timing, so the figure is for the cipher alone. The OpenSSL counterpart
    // likewise sets its key before its loop.
    Aes128ExpandKey(kKey, &schedule);
    for (auto _ : state) {
        if (direction == Direction::kEncrypt) {
            Cfb128Encrypt(&schedule, kIv, buffer.data(), buffer.size());
        } else {
            Cfb128Decrypt(&schedule, kIv, buffer.data(), buffer.size());
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Aes128Cfb_OpenSSL(benchmark::State& state, Direction direction) {
    auto buffer = Message(std::size_t(state.range(0)));
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, EVP_aes_128_cfb128(), nullptr, kKey, kIv, direction == Direction::kEncrypt ? 1 : 0);
    int outLen = 0;
    for (auto _ : state) {
        // The null cipher and key and the -1 keep what was set before the loop, and only the IV is
        // set again. Without this the chaining would run on from the last pass, while our side
        // starts from kIv each time.
        EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, kIv, -1);
        EVP_CipherUpdate(ctx, buffer.data(), &outLen, buffer.data(), int(buffer.size()));
        benchmark::DoNotOptimize(buffer.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// The caller owns the result and must delete it. It is returned without a call to Sort, so the
// caller either sorts it or leaves that to the first lookup.
ISecDic* FilledDic() {
    ISecDic* dic = CreateSecDic();
    const auto& sources = Sources();
    for (int i = 0; i < kPairs; ++i) {
        std::string t = TranslationOf(i);
        dic->Add(sources[std::size_t(i)].data(), int32_t(sources[std::size_t(i)].size()), t.data(),
                 int32_t(t.size()));
    }
    return dic;
}

// Built and sorted once, on first use, then shared by the lookup and image benchmarks. The library
// may call a benchmark function several times while choosing an iteration count, and a static
// spares each call a million Adds. It keeps ownership: callers must neither delete it nor change
// it.
ISecDic* SharedDic() {
    static std::unique_ptr<ISecDic> dic = [] {
        std::unique_ptr<ISecDic> d(FilledDic());
        d->Sort();
        return d;
    }();
    return dic.get();
}

void BM_AddMillionThenFirstLookup_Ours(benchmark::State& state) {
    // Makes the static list now, or the first iteration would be charged for generating it.
    Sources();
    for (auto _ : state) {
        std::unique_ptr<ISecDic> dic(FilledDic());
        // "x" is not among the sources, which are all longer, so this lookup misses; it is here to
        // bring on the sort that the first query does.
        benchmark::DoNotOptimize(dic->Lookup("x", 1, nullptr, 0));
        state.PauseTiming();
        // Freed while the clock is paused. Left to the end of the scope, the destructor would run
        // in timed code.
        dic.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPairs);
}

// The cryptography of a million Adds, through EVP: hash each source, encrypt each padded translation.
void BM_AddMillionCrypto_OpenSSL(benchmark::State& state) {
    const auto& sources = Sources();
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
    uint8_t digest[32], payload[64];
    unsigned digestLen = 0;
    int outLen = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            const auto& s = sources[std::size_t(i)];
            EVP_DigestInit_ex(md, EVP_sha256(), nullptr);
            EVP_DigestUpdate(md, s.data(), s.size());
            EVP_DigestFinal_ex(md, digest, &digestLen);
            std::string t = TranslationOf(i);
            // Clears the bytes past the text, since the encryption below takes in up to three of
            // them as padding.
            std::memset(payload, 0, sizeof payload);
            std::memcpy(payload, t.data(), t.size());
            // The second half of the source's digest is the key and the first half the IV. Each
            // source thus has a key of its own, and the key must be expanded anew for each pair.
            EVP_EncryptInit_ex(cipher, EVP_aes_128_cfb128(), nullptr, digest + 16, digest);
            // Rounds the length up to a multiple of 4: 16 stays 16, 17 becomes 20 and 21 becomes
            // 24, well within the 64 bytes of payload.
            EVP_EncryptUpdate(cipher, payload, &outLen, payload, int((t.size() + 3) & ~std::size_t(3)));
            benchmark::DoNotOptimize(payload);
        }
    }
    EVP_CIPHER_CTX_free(cipher);
    EVP_MD_CTX_free(md);
    state.SetItemsProcessed(int64_t(state.iterations()) * kPairs);
}

void BM_LookupInMillion_Ours(benchmark::State& state) {
    ISecDic* dic = SharedDic();
    const auto& sources = Sources();
    uint8_t out[256];
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& s = sources[i];
        benchmark::DoNotOptimize(dic->Lookup(s.data(), int32_t(s.size()), out, sizeof out));
        // The step shares no factor with 1,000,000, so each source is visited once before any
        // repeats. The indices run 0, 104729, 209458 and, after 942561, wrap to 47290, so
        // neighbouring lookups do not use neighbouring sources.
        i = (i + 104729) % kPairs;
    }
}

// The cryptography of one Lookup, through EVP: hash the source, decrypt one payload.
void BM_LookupCrypto_OpenSSL(benchmark::State& state) {
    const auto& sources = Sources();
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
    uint8_t digest[32], payload[32] = {};
    unsigned digestLen = 0;
    int outLen = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& s = sources[i];
        EVP_DigestInit_ex(md, EVP_sha256(), nullptr);
        EVP_DigestUpdate(md, s.data(), s.size());
        EVP_DigestFinal_ex(md, digest, &digestLen);
        EVP_DecryptInit_ex(cipher, EVP_aes_128_cfb128(), nullptr, digest + 16, digest);
        // Decrypts the same 20 bytes in place each time, so what they hold does not matter.
        // Reaching an entry in memory is no part of this figure.
        EVP_DecryptUpdate(cipher, payload, &outLen, payload, 20);
        benchmark::DoNotOptimize(payload);
        i = (i + 104729) % kPairs;
    }
    EVP_CIPHER_CTX_free(cipher);
    EVP_MD_CTX_free(md);
}

// Pairs with long translations, where the cipher dominates: the sources as
// above, each with the same 1000 bytes of UTF-8 (the cipher's keys differ
// with every source).
constexpr int kLongPairs = 100000;
// Already a multiple of 4, so rounding it up as the short translations are would add nothing.
constexpr int kLongTranslationBytes = 1000;

const std::string& LongTranslation() {
    static const std::string translation = [] {
        std::string t;
        while (t.size() + 3 <= std::size_t(kLongTranslationBytes)) t += "\xe8\xaf\x91";
        // The loop stops at 333 characters of three bytes, 999 in all; one '.' makes up the 1000
        // without cutting a character.
        t.resize(std::size_t(kLongTranslationBytes), '.');
        return t;
    }();
    return translation;
}

// Uses the first 100,000 of the million sources. As with FilledDic, the caller owns the result and
// Sort has not been called.
ISecDic* FilledLongDic() {
    ISecDic* dic = CreateSecDic();
    const auto& sources = Sources();
    const std::string& t = LongTranslation();
    for (int i = 0; i < kLongPairs; ++i) {
        const auto& s = sources[std::size_t(i)];
        dic->Add(s.data(), int32_t(s.size()), t.data(), int32_t(t.size()));
    }
    return dic;
}

// Adds with the sort of the first query, on each AES engine.
void BM_AddLongThenFirstLookup_Ours(benchmark::State& state, Aes128Engine engine) {
    AesEngineScope scope(state, engine);
    if (!scope.Ok()) return;
    // Both statics are made before timing starts, so that neither counts toward the first
    // iteration.
    Sources();
    LongTranslation();
    for (auto _ : state) {
        std::unique_ptr<ISecDic> dic(FilledLongDic());
        benchmark::DoNotOptimize(dic->Lookup("x", 1, nullptr, 0));
        state.PauseTiming();
        dic.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLongPairs);
}

// The cryptography of those Adds, through EVP: hash each source, expand its
// key, encrypt its translation.
void BM_AddLongCrypto_OpenSSL(benchmark::State& state) {
    const auto& sources = Sources();
    const std::string& t = LongTranslation();
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
    // A separate output buffer, because the translation is shared and must stay as it is for the
    // next source.
    std::vector<uint8_t> payload(t.size());
    uint8_t digest[32];
    unsigned digestLen = 0;
    int outLen = 0;
    for (auto _ : state) {
        for (int i = 0; i < kLongPairs; ++i) {
            const auto& s = sources[std::size_t(i)];
            EVP_DigestInit_ex(md, EVP_sha256(), nullptr);
            EVP_DigestUpdate(md, s.data(), s.size());
            EVP_DigestFinal_ex(md, digest, &digestLen);
            EVP_EncryptInit_ex(cipher, EVP_aes_128_cfb128(), nullptr, digest + 16, digest);
            EVP_EncryptUpdate(cipher, payload.data(), &outLen, reinterpret_cast<const uint8_t*>(t.data()),
                              int(t.size()));
            benchmark::DoNotOptimize(payload.data());
        }
    }
    EVP_CIPHER_CTX_free(cipher);
    EVP_MD_CTX_free(md);
    state.SetItemsProcessed(int64_t(state.iterations()) * kLongPairs);
}

// The long dictionary, filled and sorted once and then used by the lookups on both engines. The
// first caller's engine does the encrypting; the other can still read the result, as both compute
// the same cipher.
ISecDic* SharedLongDic() {
    static std::unique_ptr<ISecDic> dic = [] {
        std::unique_ptr<ISecDic> d(FilledLongDic());
        d->Sort();
        return d;
    }();
    return dic.get();
}

// Every source once, in the order they were added, on each AES engine.
void BM_LookupLongAll_Ours(benchmark::State& state, Aes128Engine engine) {
    AesEngineScope scope(state, engine);
    if (!scope.Ok()) return;
    ISecDic* dic = SharedLongDic();
    const auto& sources = Sources();
    // The static_cast is needed: written as std::size_t(kLongTranslationBytes), the line would
    // declare a function named out instead of a vector.
    std::vector<uint8_t> out(static_cast<std::size_t>(kLongTranslationBytes));
    for (auto _ : state) {
        for (int i = 0; i < kLongPairs; ++i) {
            const auto& s = sources[std::size_t(i)];
            benchmark::DoNotOptimize(dic->Lookup(s.data(), int32_t(s.size()), out.data(), int32_t(out.size())));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLongPairs);
}

// The cryptography of those Lookups, through EVP: hash each source, expand its
// key, decrypt its ciphertext, read from memory in the same order.
void BM_LookupLongAllCrypto_OpenSSL(benchmark::State& state) {
    const auto& sources = Sources();
    const std::string& t = LongTranslation();
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
    uint8_t digest[32];
    unsigned digestLen = 0;
    int outLen = 0;
    // Leaves its result in the shared digest, from which both key and IV are taken, so it must run
    // just before each cipher is set up.
    auto hash = [&](const std::string& s) {
        EVP_DigestInit_ex(md, EVP_sha256(), nullptr);
        EVP_DigestUpdate(md, s.data(), s.size());
        EVP_DigestFinal_ex(md, digest, &digestLen);
    };
    // One block of 100,000 * 1000 bytes, 100 MB, with the ciphertext of source i at i * 1000. It
    // is filled before timing, so the loop below measures hashing, key setup and decryption, with
    // reads that move through memory.
    std::vector<uint8_t> ciphertexts(std::size_t(kLongPairs) * t.size());
    for (int i = 0; i < kLongPairs; ++i) {
        hash(sources[std::size_t(i)]);
        EVP_EncryptInit_ex(cipher, EVP_aes_128_cfb128(), nullptr, digest + 16, digest);
        EVP_EncryptUpdate(cipher, &ciphertexts[std::size_t(i) * t.size()], &outLen,
                          reinterpret_cast<const uint8_t*>(t.data()), int(t.size()));
    }
    std::vector<uint8_t> out(t.size());
    for (auto _ : state) {
        for (int i = 0; i < kLongPairs; ++i) {
            hash(sources[std::size_t(i)]);
            EVP_DecryptInit_ex(cipher, EVP_aes_128_cfb128(), nullptr, digest + 16, digest);
            EVP_DecryptUpdate(cipher, out.data(), &outLen, &ciphertexts[std::size_t(i) * t.size()], int(t.size()));
            benchmark::DoNotOptimize(out.data());
        }
    }
    EVP_CIPHER_CTX_free(cipher);
    EVP_MD_CTX_free(md);
    state.SetItemsProcessed(int64_t(state.iterations()) * kLongPairs);
}

void BM_SaveImageOfMillion_Ours(benchmark::State& state) {
    ISecDic* dic = SharedDic();
    // Called with no buffer, SaveImage gives the size the image needs; the buffer is allocated
    // once and each timed call overwrites it.
    std::vector<uint8_t> image(std::size_t(dic->SaveImage(nullptr, 0)));
    for (auto _ : state) benchmark::DoNotOptimize(dic->SaveImage(image.data(), int32_t(image.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}

void BM_LoadImageOfMillion_Ours(benchmark::State& state) {
    ISecDic* source = SharedDic();
    std::vector<uint8_t> image(std::size_t(source->SaveImage(nullptr, 0)));
    source->SaveImage(image.data(), int32_t(image.size()));
    std::unique_ptr<ISecDic> dic(CreateSecDic());
    for (auto _ : state) {
        state.PauseTiming();
        // Each load must start from an empty dictionary, or it would meet the entries of the load
        // before; the emptying is not timed.
        dic->Reset();
        state.ResumeTiming();
        benchmark::DoNotOptimize(dic->LoadImage(image.data(), int32_t(image.size())));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}

// An image has no cryptography to compare: the floor is copying its bytes once.
void BM_ImageCopy_Memcpy(benchmark::State& state) {
    // The image is never filled by SaveImage here, since only its size matters to the copy. The
    // rate is in bytes of the same image, so it can be set directly beside saving and loading.
    ISecDic* source = SharedDic();
    std::vector<uint8_t> image(std::size_t(source->SaveImage(nullptr, 0)));
    std::vector<uint8_t> copy(image.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), image.data(), image.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}

}  // namespace

// The padding adds at least 9 bytes, so the three sizes take 2, 5 and 17 blocks of 64 bytes.
BENCHMARK_CAPTURE(BM_Sha256_Ours, ShaExtensions, Sha256Engine::kShaExtensions)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK_CAPTURE(BM_Sha256_Ours, Portable, Sha256Engine::kPortable)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_Sha256_OpenSSL)->Arg(64)->Arg(256)->Arg(1024);
// Runs at 16, 64, 256 and 1024 bytes, that is 1, 4, 16 and 64 AES blocks. The ranges of the other
// CFB benchmarks must stay the same for the rows to be comparable.
BENCHMARK_CAPTURE(BM_Aes128Cfb_Ours, Encrypt_AesInstructions, Aes128Engine::kAesInstructions, Direction::kEncrypt)
    ->RangeMultiplier(4)->Range(16, 1024);
BENCHMARK_CAPTURE(BM_Aes128Cfb_Ours, Encrypt_Portable, Aes128Engine::kPortable, Direction::kEncrypt)
    ->RangeMultiplier(4)->Range(16, 1024);
BENCHMARK_CAPTURE(BM_Aes128Cfb_OpenSSL, Encrypt, Direction::kEncrypt)->RangeMultiplier(4)->Range(16, 1024);
BENCHMARK_CAPTURE(BM_Aes128Cfb_Ours, Decrypt_AesInstructions, Aes128Engine::kAesInstructions, Direction::kDecrypt)
    ->RangeMultiplier(4)->Range(16, 1024);
BENCHMARK_CAPTURE(BM_Aes128Cfb_Ours, Decrypt_Portable, Aes128Engine::kPortable, Direction::kDecrypt)
    ->RangeMultiplier(4)->Range(16, 1024);
BENCHMARK_CAPTURE(BM_Aes128Cfb_OpenSSL, Decrypt, Direction::kDecrypt)->RangeMultiplier(4)->Range(16, 1024);
// The count is fixed at three because one iteration adds a million pairs; the single lookups
// further down leave the count to the library.
BENCHMARK(BM_AddMillionThenFirstLookup_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddMillionCrypto_OpenSSL)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LookupInMillion_Ours);
BENCHMARK(BM_LookupCrypto_OpenSSL);
BENCHMARK_CAPTURE(BM_AddLongThenFirstLookup_Ours, AesInstructions, Aes128Engine::kAesInstructions)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_AddLongThenFirstLookup_Ours, Portable, Aes128Engine::kPortable)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddLongCrypto_OpenSSL)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_LookupLongAll_Ours, AesInstructions, Aes128Engine::kAesInstructions)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_LookupLongAll_Ours, Portable, Aes128Engine::kPortable)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LookupLongAllCrypto_OpenSSL)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveImageOfMillion_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadImageOfMillion_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageCopy_Memcpy)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
