#include "sampling/mersenne_twister.h"

#include <cstring>

#include "sampling/mersenne_twister_kernel.h"

namespace {

constexpr uint32_t INIT_MULTIPLIER = 1812433253u;
constexpr uint32_t DEFAULT_SEED = 5489u;

void FillFromSeed(uint32_t* state, uint32_t seed) {
    state[0] = seed;
    for (int32_t i = 1; i < MersenneTwister::N; ++i) {
        const uint32_t previous = state[i - 1];
        state[i] = INIT_MULTIPLIER * (previous ^ (previous >> 30)) + static_cast<uint32_t>(i);
    }
}

// A reservation holds the lock for a few microseconds at most. A thread that
// finds it taken waits that long on the spot rather than going to sleep: with
// two threads drawing flat out, sleeping and being woken cost far more than
// the wait itself. 200 pauses last a few microseconds.
constexpr int LOCK_SPINS = 200;

inline void PauseBriefly() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

void LockSpinningFirst(std::mutex& lock) {
    for (int spin = 0; spin < LOCK_SPINS; ++spin) {
        if (lock.try_lock()) return;
        PauseBriefly();
    }
    lock.lock();
}

}  // namespace

void MersenneTwister::Seed(uint32_t seed) {
    std::lock_guard<std::mutex> guard(lock);
    FillFromSeed(state, seed);
    index = N;
}

uint32_t MersenneTwister::NextU32() {
    std::lock_guard<std::mutex> guard(lock);
    return NextU32Locked();
}

double MersenneTwister::NextUnit() {
    return UnitFromWord(NextU32());
}

// Under the lock only the raw words are copied out (and the state
// regenerated when it runs out); the tempering happens after the lock is
// released, so the other thread waits as little as possible.
void MersenneTwister::Reserve(uint32_t* words, int32_t count) {
    {
        LockSpinningFirst(lock);
        std::lock_guard<std::mutex> guard(lock, std::adopt_lock);
        int32_t written = 0;
        while (written < count) {
            if (index >= N) Regenerate();
            int32_t run = N - index;
            if (run > count - written) run = count - written;
            std::memcpy(words + written, state + index,
                        sizeof(uint32_t) * static_cast<size_t>(run));
            index += run;
            written += run;
        }
    }
    TemperWords(words, count, path);
}

uint32_t MersenneTwister::NextU32Locked() {
    if (index >= N) Regenerate();
    return static_cast<uint32_t>(Temper<Lanes<1>>(static_cast<int32_t>(state[index++])));
}

void MersenneTwister::Regenerate() {
    if (index == NEVER_SEEDED) FillFromSeed(state, DEFAULT_SEED);
    RegenerateState(state, path);
    index = 0;
}
