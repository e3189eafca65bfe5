// The front end of AES-128 and CFB-128: every operation goes to the engine
// chosen at the first use, the AES instructions when the CPU has them.
#include <atomic>

#include "aes128.h"
#include "aes128_engines.h"
#include "cfb128.h"

namespace {

struct EngineOps {
    Aes128Engine engine;
    void (*expandKey)(const uint8_t key[kAes128KeyBytes], Aes128Schedule* schedule);
    void (*encryptBlock)(const Aes128Schedule* schedule, const uint8_t in[kAesBlockBytes],
                         uint8_t out[kAesBlockBytes]);
    void (*cfbEncrypt)(const Aes128Schedule* schedule, const uint8_t iv[kAesBlockBytes], uint8_t* data,
                       std::size_t len);
    void (*cfbDecrypt)(const Aes128Schedule* schedule, const uint8_t iv[kAesBlockBytes], uint8_t* data,
                       std::size_t len);
};

constexpr EngineOps kPortable = {Aes128Engine::kPortable, Aes128ExpandKeyPortable, Aes128EncryptBlockPortable,
                                 Cfb128EncryptPortable, Cfb128DecryptPortable};
#ifdef QORVAN_AES128_X86
constexpr EngineOps kAesInstructions = {Aes128Engine::kAesInstructions, Aes128ExpandKeyAesNi,
                                        Aes128EncryptBlockAesNi, Cfb128EncryptAesNi, Cfb128DecryptAesNi};
#endif

const EngineOps& OpsOf(Aes128Engine engine) {
#ifdef QORVAN_AES128_X86
    if (engine == Aes128Engine::kAesInstructions) return kAesInstructions;
#endif
    (void)engine;
    return kPortable;
}

Aes128Engine BestEngine() {
    return Aes128EngineAvailable(Aes128Engine::kAesInstructions) ? Aes128Engine::kAesInstructions
                                                                 : Aes128Engine::kPortable;
}

// Null until the first use chooses. Every value is a complete constant table,
// so a relaxed load is enough on any thread.
std::atomic<const EngineOps*> g_ops{nullptr};

inline const EngineOps& Ops() {
    const EngineOps* ops = g_ops.load(std::memory_order_relaxed);
    if (ops == nullptr) {
        ops = &OpsOf(BestEngine());
        const EngineOps* expected = nullptr;
        if (!g_ops.compare_exchange_strong(expected, ops, std::memory_order_relaxed)) ops = expected;
    }
    return *ops;
}

}  // namespace

bool Aes128EngineAvailable(Aes128Engine engine) {
    switch (engine) {
        case Aes128Engine::kPortable:
            return true;
        case Aes128Engine::kAesInstructions:
#ifdef QORVAN_AES128_X86
            return Aes128CpuHasAesInstructions();
#else
            return false;
#endif
    }
    return false;
}

bool Aes128UseEngine(Aes128Engine engine) {
    if (!Aes128EngineAvailable(engine)) return false;
    g_ops.store(&OpsOf(engine), std::memory_order_relaxed);
    return true;
}

Aes128Engine Aes128ActiveEngine() { return Ops().engine; }

void Aes128ExpandKey(const uint8_t key[kAes128KeyBytes], Aes128Schedule* schedule) {
    Ops().expandKey(key, schedule);
}

void Aes128EncryptBlock(const Aes128Schedule* schedule, const uint8_t in[kAesBlockBytes],
                        uint8_t out[kAesBlockBytes]) {
    Ops().encryptBlock(schedule, in, out);
}

void Cfb128Encrypt(const Aes128Schedule* schedule, const uint8_t iv[kAesBlockBytes], uint8_t* data,
                   std::size_t len) {
    Ops().cfbEncrypt(schedule, iv, data, len);
}

void Cfb128Decrypt(const Aes128Schedule* schedule, const uint8_t iv[kAesBlockBytes], uint8_t* data,
                   std::size_t len) {
    Ops().cfbDecrypt(schedule, iv, data, len);
}
