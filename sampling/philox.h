#pragma once

// The counter-based generator of the per-pixel streams: Philox-4x32-10
// (Salmon, Moraes, Dror and Shaw, "Parallel random numbers: as easy as 1, 2,
// 3", SC 2011). Four words out of four words of counter and two of key, with
// no state between calls, so any word of any stream can be made on its own,
// on any thread, in any order; it passes TestU01's BigCrush, and its ten
// rounds of two 32 x 32-bit multiplications are cheap in SIMD lanes. Written
// once over the lane type: Lanes<1> makes one block, Lanes<W> W blocks side
// by side.
//
// A pixel's stream: word w of the sample of pixel p (row by row, x fastest)
// in pass n (0 for the first) of a render from seed s is word w % 4 of the
// block with counter (w / 4, p, n, 0) and key (s, 0).

#include <cstdint>

#include "simd/lanes.h"

// What picks a sample's stream: the render's seed and the pass.
struct PixelStreamKey {
    uint32_t seed;
    uint32_t pass;  // 0 for a render's first
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

constexpr uint32_t PHILOX_M0 = 0xD2511F53u;  // the round's multipliers
constexpr uint32_t PHILOX_M1 = 0xCD9E8D57u;
constexpr uint32_t PHILOX_W0 = 0x9E3779B9u;  // the key's increments: the golden ratio
constexpr uint32_t PHILOX_W1 = 0xBB67AE85u;  // and sqrt(3) - 1, as 32-bit fractions
constexpr int PHILOX_ROUNDS = 10;

// The block of counter c under key (key0, key1), into c. The words are
// int32_t lanes, their bits the unsigned words of the definition.
template <typename I>
LANE_INLINE void Philox4x32(I (&c)[4], uint32_t key0, uint32_t key1) {
    for (int round = 0; round < PHILOX_ROUNDS; ++round) {
        I high0, low0, high1, low1;
        MultiplyWide(c[0], PHILOX_M0, high0, low0);
        MultiplyWide(c[2], PHILOX_M1, high1, low1);
        const I next1 = low1;
        const I next3 = low0;
        c[0] = high1 ^ c[1] ^ static_cast<int32_t>(key0);
        c[2] = high0 ^ c[3] ^ static_cast<int32_t>(key1);
        c[1] = next1;
        c[3] = next3;
        key0 += PHILOX_W0;
        key1 += PHILOX_W1;
    }
}

// Block b (words 4b .. 4b + 3) of pixel p's stream, for each lane.
template <typename I>
LANE_INLINE void PixelBlock(const PixelStreamKey& key, I pixel, I block, I (&words)[4]) {
    words[0] = block;
    words[1] = pixel;
    words[2] = I(static_cast<int32_t>(key.pass));
    words[3] = I(0);
    Philox4x32(words, key.seed, 0u);
}

}  // namespace

#pragma GCC diagnostic pop
