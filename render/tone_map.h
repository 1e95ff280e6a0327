#pragma once

// From the sums of the samples to the 8-bit preview: the average at double
// precision, then a clamp to [0, 1] and a scale by 255.9, truncated. The
// sweep goes through the cells in buffer order and touches r, g, b only.

#include <cstdint>

#include "simd/simd_path.h"

// 255.9 rather than 256: 1.0 still gives 255 and every byte covers an equal
// share, [k / 255.9, (k + 1) / 255.9).
inline constexpr double TONE_SCALE = 255.9;

// One channel: above 1 counts as 1, below 0 as 0, NaN as 0.
uint8_t ToneMapValue(float value);

// One sweep over the three buffers, which do not overlap: each cell's display
// value is sum x (1 / passCount), negatives to 0 and NaN kept; its preview
// byte is ToneMapValue of that display value, taken while it is still in
// registers, so the display buffer is written but not read back.
void NormaliseAndToneMap(const float (*accumulation)[4], float (*display)[4], uint8_t (*preview)[4],
                         int32_t cellCount, float passCount);

// The same sweep on the given SIMD path, which the processor must have
// (SimdPathAvailable); every path gives the same floats and bytes. The one
// above takes the renderer's chosen path.
void NormaliseAndToneMap(SimdPath path, const float (*accumulation)[4], float (*display)[4],
                         uint8_t (*preview)[4], int32_t cellCount, float passCount);
