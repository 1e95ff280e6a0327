#pragma once

// The 32-bit Mersenne Twister MT19937, unchanged, shared by every thread that
// traces. Each draw (and the regeneration it may trigger) is one indivisible
// step under the lock, so every draw receives its own position of the one
// sequence and nobody ever sees a half-regenerated state.

#include <cstdint>
#include <mutex>

#include "sampling/mersenne_twister_kernels.h"
#include "sampling/unit_draw.h"

class MersenneTwister {
public:
    static constexpr int32_t N = 624;             // words of state
    static constexpr int32_t M = 397;             // the partner word sits this far ahead
    static constexpr int32_t NEVER_SEEDED = 625;  // index of a generator no one has seeded

    // Restarts the sequence of the given seed; the next draw regenerates.
    void Seed(uint32_t seed);
    // The next word. A generator drawn from before any Seed seeds itself
    // with 5489 first, the standard's default.
    uint32_t NextU32();
    double NextUnit();  // NextU32() x 2^-32, in [0, 1)

    // Hands out the next count words of the sequence, in order, in one step:
    // exactly the words count calls of NextU32 would have returned. A thread
    // that reserves a block pays for the lock once, not per draw.
    void Reserve(uint32_t* words, int32_t count);

    uint32_t state[N];
    // The next word to temper: 0..623 words left, 624 used up, 625 never seeded.
    int32_t index = NEVER_SEEDED;
    // How the regeneration and the tempering of reserved blocks run: the
    // renderer's SIMD path (KIRUNE_SIMD forces one). Every path gives the same
    // words; tests set each one the processor has.
    SimdPath path = ChosenSimdPath();

private:
    uint32_t NextU32Locked();
    void Regenerate();

    std::mutex lock;
};

// The unit random value of one word (sampling/unit_draw.h).
inline double UnitFromWord(uint32_t word) {
    return UnitDraw(static_cast<int32_t>(word));
}
