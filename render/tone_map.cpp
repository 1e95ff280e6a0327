#include "render/tone_map.h"

#include "render/tone_map_kernel.h"

uint8_t ToneMapValue(float value) {
    return SaturateToByte(ToneMapLevel<Lanes<1>>(value));
}

// The baseline form, two lanes to a register of doubles, on the scalar and
// SSE2 paths and on every target without the x86 forms.
void NormaliseAndToneMap(SimdPath path, const float (*accumulation)[4], float (*display)[4],
                         uint8_t (*preview)[4], int32_t cellCount, float passCount) {
    switch (path) {
#if KIRUNE_X86_SIMD
        case SIMD_AVX512:
            return NormaliseAndToneMapAvx512(accumulation, display, preview, cellCount, passCount);
        case SIMD_AVX2:
            return NormaliseAndToneMapAvx2(accumulation, display, preview, cellCount, passCount);
#endif
        default:
            return SweepCells<2>(accumulation, display, preview, cellCount, passCount);
    }
}

void NormaliseAndToneMap(const float (*accumulation)[4], float (*display)[4], uint8_t (*preview)[4],
                         int32_t cellCount, float passCount) {
    NormaliseAndToneMap(ChosenSimdPath(), accumulation, display, preview, cellCount, passCount);
}
