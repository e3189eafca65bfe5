// How a primitive picks the engine it runs on. It lists its engines, fastest
// first, each a constant table of its functions with the engine's name and
// the question whether this CPU runs it. The first use takes the first engine
// the CPU runs; tests and benchmarks may name another. Internal to the
// primitives.
#ifndef QORVAN_SECDIC_ENGINE_CHOICE_H
#define QORVAN_SECDIC_ENGINE_CHOICE_H

#include <atomic>
#include <cstddef>

#include "x86_features.h"

// The question for an engine every CPU runs.
inline bool EngineRunsEverywhere() { return true; }

// A primitive's engines, fastest first: its x86 engine where the build
// targets x86 (defined there only), then its portable one.
#ifdef QORVAN_X86
#define QORVAN_ENGINES(x86, portable) {&(x86), &(portable)}
#else
#define QORVAN_ENGINES(x86, portable) {&(portable)}
#endif

// Ops: a struct with `engine` (the primitive's engine enum), `bool
// (*available)()`, and the engine's functions. The last engine listed must
// run everywhere.
template <typename Ops>
class EngineChoice {
public:
    using Engine = decltype(Ops::engine);

    template <std::size_t N>
    constexpr explicit EngineChoice(const Ops* const (&engines)[N]) : engines_(engines), count_(N) {}

    const Ops& Active() {
        const Ops* ops = active_.load(std::memory_order_relaxed);
        if (ops != nullptr) return *ops;
        ops = Fastest();
        const Ops* expected = nullptr;
        // Every value is a complete constant table, so relaxed order is enough
        // on any thread; of two first uses, the one that stores first wins.
        if (!active_.compare_exchange_strong(expected, ops, std::memory_order_relaxed)) ops = expected;
        return *ops;
    }

    bool Available(Engine engine) const {
        const Ops* ops = Find(engine);
        return ops != nullptr && ops->available();
    }

    // False, and nothing changed, when this CPU lacks the engine.
    bool Use(Engine engine) {
        if (!Available(engine)) return false;
        active_.store(Find(engine), std::memory_order_relaxed);
        return true;
    }

private:
    const Ops* Find(Engine engine) const {
        for (std::size_t i = 0; i < count_; ++i) {
            if (engines_[i]->engine == engine) return engines_[i];
        }
        return nullptr;
    }

    const Ops* Fastest() const {
        for (std::size_t i = 0; i + 1 < count_; ++i) {
            if (engines_[i]->available()) return engines_[i];
        }
        return engines_[count_ - 1];
    }

    const Ops* const* engines_;
    std::size_t count_;
    std::atomic<const Ops*> active_{nullptr};
};

#endif
