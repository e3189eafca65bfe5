// The front end of AES-128 and CFB-128: every operation goes to the chosen
// engine, the AES instructions when the CPU has them.
#include "aes128.h"

#include "aes128_engines.h"
#include "cfb128.h"
#include "engine_choice.h"

namespace {

// One engine's functions, kept together so that a single choice switches key expansion, block
// encryption and CFB mode at once. Ask available() before calling the others: an instruction the
// CPU lacks faults.
struct EngineOps {
    Aes128Engine engine;
    bool (*available)();
    void (*expandKey)(const uint8_t key[kAes128KeyBytes], Aes128Schedule* schedule);
    void (*encryptBlock)(const Aes128Schedule* schedule, const uint8_t in[kAesBlockBytes],
                         uint8_t out[kAesBlockBytes]);
    void (*cfbEncrypt)(const Aes128Schedule* schedule, const uint8_t iv[kAesBlockBytes], uint8_t* data,
                       std::size_t len);
    void (*cfbDecrypt)(const Aes128Schedule* schedule, const uint8_t iv[kAesBlockBytes], uint8_t* data,
                       std::size_t len);
};

// Its available() is the one that holds on every CPU, which makes this the engine to fall back on.
constexpr EngineOps kPortable = {Aes128Engine::kPortable,   EngineRunsEverywhere,  Aes128ExpandKeyPortable,
                                 Aes128EncryptBlockPortable, Cfb128EncryptPortable, Cfb128DecryptPortable};
#ifdef QORVAN_X86
constexpr EngineOps kAesInstructions = {Aes128Engine::kAesInstructions, X86HasAesInstructions,
                                        Aes128ExpandKeyAesNi,           Aes128EncryptBlockAesNi,
                                        Cfb128EncryptAesNi,             Cfb128DecryptAesNi};
#endif

// The AES instructions stand ahead of the portable code. kAesInstructions is declared only under
// QORVAN_X86, so elsewhere the macro has to drop its first argument.
constexpr const EngineOps* kEngines[] = QORVAN_ENGINES(kAesInstructions, kPortable);

// Shared by the whole process: Aes128UseEngine changes what the block and the CFB functions below
// do for every caller.
EngineChoice<EngineOps> g_engine(kEngines);

}  // namespace

bool Aes128EngineAvailable(Aes128Engine engine) { return g_engine.Available(engine); }

bool Aes128UseEngine(Aes128Engine engine) { return g_engine.Use(engine); }

Aes128Engine Aes128ActiveEngine() { return g_engine.Active().engine; }

// The engine is looked up at each call, and the schedule does not record which one expanded it. A
// schedule therefore stays usable after a switch.
void Aes128ExpandKey(const uint8_t key[kAes128KeyBytes], Aes128Schedule* schedule) {
    g_engine.Active().expandKey(key, schedule);
}

void Aes128EncryptBlock(const Aes128Schedule* schedule, const uint8_t in[kAesBlockBytes],
                        uint8_t out[kAesBlockBytes]) {
    g_engine.Active().encryptBlock(schedule, in, out);
}

// The data is overwritten in place, while the iv is only read.
void Cfb128Encrypt(const Aes128Schedule* schedule, const uint8_t iv[kAesBlockBytes], uint8_t* data,
                   std::size_t len) {
    g_engine.Active().cfbEncrypt(schedule, iv, data, len);
}

void Cfb128Decrypt(const Aes128Schedule* schedule, const uint8_t iv[kAesBlockBytes], uint8_t* data,
                   std::size_t len) {
    g_engine.Active().cfbDecrypt(schedule, iv, data, len);
}
