#pragma once

// The two loops of MT19937 that touch many words at once, the regeneration of
// the whole state and the tempering of a run of drawn words, for each
// instruction set the processor may have. Every path gives exactly the words
// of the scalar one; they differ only in how many words one instruction
// handles. The best path is chosen once, at run time.

#include <cstdint>

enum TwistPath : int32_t {
    TWIST_SCALAR,  // plain C++, for targets without SSE2
    TWIST_SSE2,    // 4 words at a time
    TWIST_AVX2,    // 8
    TWIST_AVX512,  // 16
};

// The fastest path this processor runs.
TwistPath BestTwistPath();
// Whether this processor (and this build) can run the path.
bool TwistPathAvailable(TwistPath path);
const char* TwistPathName(TwistPath path);

// Regenerates all 624 words in place, in increasing position, exactly as the
// reference does: from position 227 on, the partner word 397 places ahead
// (mod 624) is one already regenerated in this same regeneration.
void RegenerateState(uint32_t* state, TwistPath path);

// Tempers count words in place.
void TemperWords(uint32_t* words, int32_t count, TwistPath path);

// MT19937's output tempering, of one word or of each word of a vector (the
// vector forms are inlined into functions built for their instruction set).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <typename Words>
inline Words Temper(Words y) {
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}
#pragma GCC diagnostic pop
