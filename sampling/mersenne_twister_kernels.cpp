#include "sampling/mersenne_twister_kernels.h"

#include <cstring>

// The lane helpers below take and return the compiler's vectors by value; they
// are always inlined into a function built for the matching instruction set,
// so no vector ever crosses a call and the warning about the calling
// convention of wide vectors does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#ifndef KIRUNE_X86_SIMD
#define KIRUNE_X86_SIMD 0
#endif

namespace {

constexpr int32_t N = 624;
constexpr int32_t M = 397;
constexpr uint32_t UPPER_MASK = 0x80000000u;
constexpr uint32_t LOWER_MASK = 0x7fffffffu;
constexpr uint32_t MATRIX = 0x9908b0dfu;

// One new word from the word, its successor and its partner. The matrix is
// applied when the combined word is odd: 0 - (y & 1) is all ones exactly then.
// Written once for a plain word and for the compiler's vectors of words alike.
template <typename V>
[[gnu::always_inline]] inline V Twist(V word, V next, V partner) {
    const V y = (word & UPPER_MASK) | (next & LOWER_MASK);
    return partner ^ (y >> 1) ^ ((0u - (y & 1u)) & MATRIX);
}

template <typename V>
[[gnu::always_inline]] inline V Load(const uint32_t* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename V>
[[gnu::always_inline]] inline void Store(uint32_t* p, V v) {
    std::memcpy(p, &v, sizeof v);
}

// The regeneration in chunks of LANES words. A chunk reads every word it
// needs before it writes, and its partners from 227 on lie at least 227
// places behind it, so they are always words an earlier chunk already
// rewrote, as in the word-by-word order. What does not fill a chunk goes word
// by word.
template <typename V, int32_t LANES>
[[gnu::always_inline]] inline void RegenerateIn(uint32_t* s) {
    int32_t k = 0;
    for (; k + LANES <= N - M; k += LANES)
        Store(s + k, Twist(Load<V>(s + k), Load<V>(s + k + 1), Load<V>(s + k + M)));
    for (; k < N - M; ++k) s[k] = Twist(s[k], s[k + 1], s[k + M]);
    for (; k + LANES <= N - 1; k += LANES)
        Store(s + k, Twist(Load<V>(s + k), Load<V>(s + k + 1), Load<V>(s + k + M - N)));
    for (; k < N - 1; ++k) s[k] = Twist(s[k], s[k + 1], s[k + M - N]);
    // The last word's successor is the new first word.
    s[N - 1] = Twist(s[N - 1], s[0], s[M - 1]);
}

template <typename V, int32_t LANES>
[[gnu::always_inline]] inline void TemperIn(uint32_t* words, int32_t count) {
    int32_t i = 0;
    for (; i + LANES <= count; i += LANES) Store(words + i, Temper(Load<V>(words + i)));
    for (; i < count; ++i) words[i] = Temper(words[i]);
}

void RegenerateScalar(uint32_t* s) {
    RegenerateIn<uint32_t, 1>(s);
}
void TemperScalar(uint32_t* words, int32_t count) {
    TemperIn<uint32_t, 1>(words, count);
}

#if KIRUNE_X86_SIMD
#define KIRUNE_TWIST_X86 1

typedef uint32_t Words4 __attribute__((vector_size(16)));
typedef uint32_t Words8 __attribute__((vector_size(32)));
typedef uint32_t Words16 __attribute__((vector_size(64)));

__attribute__((target("sse2"))) void RegenerateSse2(uint32_t* s) {
    RegenerateIn<Words4, 4>(s);
}
__attribute__((target("sse2"))) void TemperSse2(uint32_t* words, int32_t count) {
    TemperIn<Words4, 4>(words, count);
}
__attribute__((target("avx2"))) void RegenerateAvx2(uint32_t* s) {
    RegenerateIn<Words8, 8>(s);
}
__attribute__((target("avx2"))) void TemperAvx2(uint32_t* words, int32_t count) {
    TemperIn<Words8, 8>(words, count);
}
__attribute__((target("avx512f"))) void RegenerateAvx512(uint32_t* s) {
    RegenerateIn<Words16, 16>(s);
}
__attribute__((target("avx512f"))) void TemperAvx512(uint32_t* words, int32_t count) {
    TemperIn<Words16, 16>(words, count);
}
#endif

}  // namespace

void RegenerateState(uint32_t* state, SimdPath path) {
    switch (path) {
#ifdef KIRUNE_TWIST_X86
        case SIMD_SSE2:
            return RegenerateSse2(state);
        case SIMD_AVX2:
            return RegenerateAvx2(state);
        case SIMD_AVX512:
            return RegenerateAvx512(state);
#endif
        default:
            return RegenerateScalar(state);
    }
}

void TemperWords(uint32_t* words, int32_t count, SimdPath path) {
    switch (path) {
#ifdef KIRUNE_TWIST_X86
        case SIMD_SSE2:
            return TemperSse2(words, count);
        case SIMD_AVX2:
            return TemperAvx2(words, count);
        case SIMD_AVX512:
            return TemperAvx512(words, count);
#endif
        default:
            return TemperScalar(words, count);
    }
}
