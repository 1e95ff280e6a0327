#pragma once

// From the sums of the samples to the 8-bit preview: the average at double
// precision, then a clamp to [0, 1] and a scale by 255.9, truncated. The
// sweeps go through the cells in buffer order and touch r, g, b only.

#include <cstdint>

// display = accumulation x (1 / passCount), negatives to 0. A NaN fails the
// test and is kept, for the tone map to turn into 0.
void NormaliseAccumulation(const float (*accumulation)[4], float (*display)[4], int32_t cellCount,
                           float passCount);

// 255.9 rather than 256: 1.0 still gives 255 and every byte covers an equal
// share, [k / 255.9, (k + 1) / 255.9).
inline constexpr double TONE_SCALE = 255.9;

// One channel: above 1 counts as 1, below 0 as 0, NaN as 0.
uint8_t ToneMapValue(float value);

void ToneMapDisplay(const float (*display)[4], uint8_t (*preview)[4], int32_t pixelCount);

// NormaliseAccumulation and then ToneMapDisplay in one sweep, with the same
// display floats and preview bytes: each cell is tone-mapped from the average
// it has just stored, while that is still in registers, so the display
// buffer is written but not read back. The three buffers do not overlap.
void NormaliseAndToneMap(const float (*accumulation)[4], float (*display)[4], uint8_t (*preview)[4],
                         int32_t cellCount, float passCount);
