#include "sampling/mersenne_twister_kernels.h"

#include "sampling/mersenne_twister_kernel.h"

// The scalar path word by word; the SSE2 path four words at a time, in the
// build's own instructions (every x86-64 has SSE2; elsewhere the same source
// builds for what the target has).
void RegenerateState(uint32_t* state, SimdPath path) {
    switch (path) {
#if KIRUNE_X86_SIMD
        case SIMD_AVX512:
            return RegenerateStateAvx512(state);
        case SIMD_AVX2:
            return RegenerateStateAvx2(state);
#endif
        case SIMD_SSE2:
            return RegenerateWords<4>(state);
        default:
            return RegenerateWords<1>(state);
    }
}

void TemperWords(uint32_t* words, int32_t count, SimdPath path) {
    switch (path) {
#if KIRUNE_X86_SIMD
        case SIMD_AVX512:
            return TemperWordsAvx512(words, count);
        case SIMD_AVX2:
            return TemperWordsAvx2(words, count);
#endif
        case SIMD_SSE2:
            return TemperRun<4>(words, count);
        default:
            return TemperRun<1>(words, count);
    }
}
