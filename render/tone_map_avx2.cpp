// The sweep, one cell to a vector, compiled for AVX2 and called only where
// the processor has it.

#include "render/tone_map_kernel.h"

void NormaliseAndToneMapAvx2(const float (*accumulation)[4], float (*display)[4],
                             uint8_t (*preview)[4], int32_t cellCount, float passCount) {
    SweepCells<4>(accumulation, display, preview, cellCount, passCount);
}
