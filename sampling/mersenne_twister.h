#pragma once

// The 32-bit Mersenne Twister MT19937, unchanged, shared by every thread that
// traces. Each draw (and the regeneration it may trigger) is one indivisible
// step under the lock.

#include <cstdint>
#include <mutex>

class MersenneTwister {
public:
    static constexpr int32_t N = 624;
    static constexpr int32_t M = 397;
    static constexpr int32_t NEVER_SEEDED = 625;

    void Seed(uint32_t seed);
    uint32_t NextU32();
    double NextUnit();  // NextU32() x 2^-32, in [0, 1)

    // Hands out the next count words of the sequence, in order, in one step:
    // a thread that reserves a block pays for the lock once, not per draw.
    void Reserve(uint32_t* words, int32_t count);

    uint32_t state[N];
    int32_t index = NEVER_SEEDED;

private:
    uint32_t NextU32Locked();
    void Regenerate();

    std::mutex lock;
};

// The unit random value: a word x 2^-32, exact in double precision.
inline double UnitFromWord(uint32_t word) { return static_cast<double>(word) * 2.3283064365386963e-10; }
