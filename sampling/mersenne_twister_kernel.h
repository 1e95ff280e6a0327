#pragma once

// MT19937's two rules on words, the twist that makes a new state word and the
// tempering of a drawn one, each written once over the lane type, and the
// two loops that apply them to many words at once: the regeneration of the
// whole state and the tempering of a run of drawn words. W words at a time;
// one word at a time is the same text with one lane. Everything here has
// internal linkage (see simd/lanes.h): a file built for wider instructions
// keeps its own copy.

#include <cstdint>

#include "simd/lanes.h"

#pragma GCC diagnostic push
// Vectors wider than the baseline's registers are passed by value only
// between functions that are inlined into one compiled for them.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

constexpr int32_t TWIST_N = 624;  // words of state
constexpr int32_t TWIST_M = 397;  // the partner word sits this far ahead
// The words' bits as the lanes hold them, in int32_t.
constexpr int32_t UPPER_MASK = INT32_MIN;  // 0x80000000
constexpr int32_t LOWER_MASK = 0x7fffffff;
constexpr int32_t MATRIX = static_cast<int32_t>(0x9908b0dfu);
constexpr int32_t TEMPER_B = static_cast<int32_t>(0x9d2c5680u);
constexpr int32_t TEMPER_C = static_cast<int32_t>(0xefc60000u);

// One new word from the word, its successor and its partner. The matrix is
// applied when the combined word is odd: 0 - (y & 1) is all ones exactly then.
template <typename L>
LANE_INLINE typename L::Int Twist(typename L::Int word, typename L::Int next,
                                  typename L::Int partner) {
    using Int = typename L::Int;
    const Int y = (word & UPPER_MASK) | (next & LOWER_MASK);
    return partner ^ ShiftRightUnsigned(y, 1) ^ ((Int(0) - (y & 1)) & MATRIX);
}

// MT19937's output tempering.
template <typename L>
LANE_INLINE typename L::Int Temper(typename L::Int y) {
    y = y ^ ShiftRightUnsigned(y, 11);
    y = y ^ (ShiftLeft(y, 7) & TEMPER_B);
    y = y ^ (ShiftLeft(y, 15) & TEMPER_C);
    return y ^ ShiftRightUnsigned(y, 18);
}

// The regeneration in chunks of W words. A chunk reads every word it needs
// before it writes, and its partners from 227 on lie at least 227 places
// behind it, so they are always words an earlier chunk already rewrote, as in
// the word-by-word order. What does not fill a chunk goes word by word.
template <int W>
LANE_INLINE void RegenerateWords(uint32_t* state) {
    using L = Lanes<W>;
    using One = Lanes<1>;
    int32_t* s = reinterpret_cast<int32_t*>(state);
    constexpr int32_t N = TWIST_N, M = TWIST_M;
    int32_t k = 0;
    for (; k + W <= N - M; k += W)
        Store(s + k, Twist<L>(Load<W>(s + k), Load<W>(s + k + 1), Load<W>(s + k + M)));
    for (; k < N - M; ++k) s[k] = Twist<One>(s[k], s[k + 1], s[k + M]);
    for (; k + W <= N - 1; k += W)
        Store(s + k, Twist<L>(Load<W>(s + k), Load<W>(s + k + 1), Load<W>(s + k + M - N)));
    for (; k < N - 1; ++k) s[k] = Twist<One>(s[k], s[k + 1], s[k + M - N]);
    // The last word's successor is the new first word.
    s[N - 1] = Twist<One>(s[N - 1], s[0], s[M - 1]);
}

template <int W>
LANE_INLINE void TemperRun(uint32_t* words, int32_t count) {
    int32_t* w = reinterpret_cast<int32_t*>(words);
    int32_t i = 0;
    for (; i + W <= count; i += W) Store(w + i, Temper<Lanes<W>>(Load<W>(w + i)));
    for (; i < count; ++i) w[i] = Temper<Lanes<1>>(w[i]);
}

}  // namespace

#pragma GCC diagnostic pop

// The two loops compiled for AVX2 (eight words at a time) and AVX-512
// (sixteen), called only where the processor has them.
void RegenerateStateAvx2(uint32_t* state);
void TemperWordsAvx2(uint32_t* words, int32_t count);
void RegenerateStateAvx512(uint32_t* state);
void TemperWordsAvx512(uint32_t* words, int32_t count);
