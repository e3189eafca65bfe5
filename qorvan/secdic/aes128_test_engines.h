// Runs a parameterised test once on each AES engine, skipping one this CPU
// lacks: QORVAN_ON_EACH_AES_ENGINE(Suite) after a suite derived from AesEngineTest.
#ifndef QORVAN_SECDIC_AES128_TEST_ENGINES_H
#define QORVAN_SECDIC_AES128_TEST_ENGINES_H

#include <gtest/gtest.h>

#include <string>

#include "aes128.h"

// Remembers the active AES engine, switches to the test's parameter and puts the old one back
// afterwards, so the process-wide choice doesn't leak between tests.
class AesEngineTest : public testing::TestWithParam<Aes128Engine> {
protected:
    void SetUp() override {
        before_ = Aes128ActiveEngine();
        // GTEST_SKIP returns from this SetUp only, so a derived SetUp must check IsSkipped()
        // before going on.
        if (!Aes128UseEngine(GetParam())) GTEST_SKIP() << "this CPU lacks the engine";
    }
    void TearDown() override { Aes128UseEngine(before_); }

private:
    Aes128Engine before_ = Aes128Engine::kPortable;
};

// gtest needs unique suffixes: a third engine would also get "AesInstructions" and clash.
inline std::string AesEngineName(const testing::TestParamInfo<Aes128Engine>& info) {
    return info.param == Aes128Engine::kPortable ? "Portable" : "AesInstructions";
}

#define QORVAN_ON_EACH_AES_ENGINE(suite)                                                                    \
    INSTANTIATE_TEST_SUITE_P(Engines, suite,                                                                \
                             testing::Values(Aes128Engine::kPortable, Aes128Engine::kAesInstructions), \
                             AesEngineName)

#endif
