#pragma once

// The two steps of the tone map, each written once over the lane type, and the
// sweep over W lanes that calls them. ToneMapValue is their one-lane call;
// every form of the sweep calls the same text with more lanes, so each lane
// rounds as the one-value definitions do. Everything here has internal
// linkage (see simd/lanes.h): a file built for wider instructions keeps its
// own copy.

#include <cstdint>

#include "render/tone_map.h"
#include "simd/lanes.h"

#pragma GCC diagnostic push
// Vectors wider than the baseline's registers are passed by value only
// between functions that are inlined into one compiled for them.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

// inv x sum at double precision, below 0 becoming 0, rounded to float. A NaN
// fails the test and is kept; -0, which is not below 0, stays -0.
template <typename L>
LANE_INLINE typename L::Float NormaliseValue(typename L::Double sum, typename L::Double inv) {
    using Double = typename L::Double;
    return ToFloat(Max(Double(0.0), inv * sum));
}

// The byte of a display value, as the word SaturateToByte makes it: above 1
// counts as 1, then times 255.9 at double precision, truncated. Below 0 (-inf
// included) the word is at most 0 and a NaN gives INT32_MIN, so both become
// the byte 0, as does a zero of either sign.
template <typename L>
LANE_INLINE typename L::Int ToneMapLevel(typename L::Float value) {
    using Double = typename L::Double;
    return TruncateToInt(Min(Double(1.0), ToDouble(value)) * TONE_SCALE);
}

// -1 in the lanes of r, g and b, 0 in those of the fourth float or byte, for W
// lanes from the first channel of a cell on.
template <int W>
LANE_INLINE MaskLanes<W> RgbLanes(int first) {
    MaskLanes<W> m;
    for (int i = 0; i < W; ++i) m.v[i] = (first + i) % 4 == 3 ? 0 : -1;
    return m;
}

// Four cells, their 16 floats W to a vector. The fourth float of a cell is
// taken along and never stored, so the lanes need no rearranging, and the
// four pixels' bytes are narrowed together.
template <int W>
LANE_INLINE void SweepFourCells(const float* accumulation, float* display, uint8_t* preview,
                                double reciprocal) {
    using L = Lanes<W>;
    const DoubleLanes<W> inv(reciprocal);
    constexpr int VECTORS = 16 / W;
    IntLanes<W> levels[VECTORS];
    for (int j = 0; j < VECTORS; ++j) {
        const FloatLanes<W> average =
            NormaliseValue<L>(ToDouble(Load<W>(accumulation + j * W)), inv);
        StoreWhere(display + j * W, RgbLanes<W>(j * W), average);
        levels[j] = ToneMapLevel<L>(average);
    }
    StoreBytesWhere(preview, RgbLanes<16>(0), levels);
}

// 512 cells (8 KB of a float buffer) ahead: far enough that a line has come
// by the time the sweep reaches it; nearer or farther measured no better.
constexpr int32_t PREFETCH_CELLS = 512;

// Nothing reads the display buffer or the preview while the sweep runs, so
// doing a cell's two steps together gives the bytes a second sweep over the
// display buffer would. The lines of both float buffers are asked for ahead:
// the hardware alone fetches them too late to keep the memory busy. The one
// to three cells past the last four go one value at a time.
template <int W>
LANE_INLINE void SweepCells(const float (*accumulation)[4], float (*display)[4],
                            uint8_t (*preview)[4], int32_t cellCount, float passCount) {
    const double inv = 1.0 / static_cast<double>(passCount);
    int32_t i = 0;
    for (; i + 4 <= cellCount; i += 4) {
        if (i + PREFETCH_CELLS < cellCount) {
            __builtin_prefetch(accumulation[i + PREFETCH_CELLS], 0, 3);
            __builtin_prefetch(display[i + PREFETCH_CELLS], 0, 3);
        }
        SweepFourCells<W>(accumulation[i], display[i], preview[i], inv);
    }
    for (; i < cellCount; ++i) {
        for (int32_t c = 0; c < 3; ++c) {
            const float average =
                NormaliseValue<Lanes<1>>(static_cast<double>(accumulation[i][c]), inv);
            display[i][c] = average;
            preview[i][c] = SaturateToByte(ToneMapLevel<Lanes<1>>(average));
        }
    }
}

}  // namespace

#pragma GCC diagnostic pop

// The sweep compiled for AVX2 (a cell to a vector, its four doubles in one
// register) and for AVX-512 (two cells to a vector, eight doubles to a
// register, with stores that skip the fourth float and byte), called only
// where the processor has them.
void NormaliseAndToneMapAvx2(const float (*accumulation)[4], float (*display)[4],
                             uint8_t (*preview)[4], int32_t cellCount, float passCount);
void NormaliseAndToneMapAvx512(const float (*accumulation)[4], float (*display)[4],
                               uint8_t (*preview)[4], int32_t cellCount, float passCount);
