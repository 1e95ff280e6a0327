// The sweep, two cells to a vector, compiled for AVX-512 and called only
// where the processor has it.

#include "render/tone_map_kernel.h"

void NormaliseAndToneMapAvx512(const float (*accumulation)[4], float (*display)[4],
                               uint8_t (*preview)[4], int32_t cellCount, float passCount) {
    SweepCells<8>(accumulation, display, preview, cellCount, passCount);
}
