#pragma once

// The two loops of MT19937 that touch many words at once, the regeneration of
// the whole state and the tempering of a run of drawn words, on each SIMD path
// of the renderer (plain C++ for the scalar one, then 4, 8 or 16 words at a
// time). Every path gives exactly the words of the scalar one; they differ
// only in speed. The caller passes a path the processor has
// (SimdPathAvailable); where the build has no SIMD forms, every path runs as
// the scalar one.

#include <cstdint>

#include "simd/simd_path.h"

// Regenerates all 624 words in place, in increasing position, exactly as the
// reference does: from position 227 on, the partner word 397 places ahead
// (mod 624) is one already regenerated in this same regeneration.
void RegenerateState(uint32_t* state, SimdPath path);

// Tempers count words in place.
void TemperWords(uint32_t* words, int32_t count, SimdPath path);

// MT19937's output tempering, of one word or of each word of a vector (the
// vector forms are inlined into functions built for their instruction set,
// also in a build without optimisation, where a call would pass a wide
// vector in registers the caller's instruction set does not have).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <typename Words>
[[gnu::always_inline]] inline Words Temper(Words y) {
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}
#pragma GCC diagnostic pop
