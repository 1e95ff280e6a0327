#include "render/tone_map.h"

#include <cmath>
#include <cstring>

// ToneMapValue is the definition of one channel; the sweep below gives the
// same bytes.
uint8_t ToneMapValue(float value) {
    float x = value;
    if (x > 1.0f) {
        x = 1.0f;
    } else if (x < 0.0f) {
        x = 0.0f;
    }
    // A NaN passes both tests; converting it to an integer would be undefined.
    if (std::isnan(x)) return 0;
    return static_cast<uint8_t>(static_cast<double>(x) * TONE_SCALE);
}

#if defined(__SSE2__) && !defined(KIRUNE_PORTABLE_TONE_MAP)

#include <emmintrin.h>

// The sweep runs with SSE2, which every x86-64 has: the same double-precision
// products, comparisons and roundings as the one-value-at-a-time
// definitions, ToneMapValue among them. It takes the cells four at a time
// and work on pairs of channels, the most a register of two doubles holds:
// red and green of each cell, and the blues of two cells together, so no
// lane is spent on the fourth float. Only r, g, b of a cell or pixel are
// stored; the fourth float or byte is never written.

namespace {

// Two channels, in the low two floats (the upper two are ignored):
// v = inv x sum in double, then below 0 becomes 0, rounded to float.
// max(0, v) answers v whenever v is NaN (the second operand wins), so NaN is
// kept, and -0, which is not below 0, stays -0.
inline __m128 NormalisePair(__m128 sums, __m128d inv) {
    const __m128d v = _mm_mul_pd(inv, _mm_cvtps_pd(sums));
    return _mm_cvtpd_ps(_mm_max_pd(_mm_setzero_pd(), v));
}

// Two channels, in the low two floats, as two 32-bit integers: the value at
// most 1, times 255.9 in double, truncated. min(1, x) answers x when x is
// NaN; the lower clamp is left to the saturating packs that make the bytes,
// since a negative product truncates to a negative integer and a NaN or a
// hugely negative one converts to INT32_MIN, and all of them pack to 0.
inline __m128i ToneMapPair(__m128 values) {
    const __m128 x = _mm_min_ps(_mm_set1_ps(1.0f), values);
    return _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtps_pd(x), _mm_set1_pd(TONE_SCALE)));
}

// Up to four consecutive cells as the pairs the steps work on: red and green
// of each cell (b and the fourth float above them), and blue of cells 0 and
// 1 and of cells 2 and 3 (the fourth floats above them). Cells past the
// count are zeros and are never stored.
struct CellQuad {
    __m128 redGreen[4];
    __m128 blue01;
    __m128 blue23;
};

inline CellQuad LoadQuad(const float (*cells)[4], int32_t count) {
    CellQuad quad;
    for (int32_t k = 0; k < 4; ++k)
        quad.redGreen[k] = k < count ? _mm_loadu_ps(cells[k]) : _mm_setzero_ps();
    quad.blue01 = _mm_unpackhi_ps(quad.redGreen[0], quad.redGreen[1]);
    quad.blue23 = _mm_unpackhi_ps(quad.redGreen[2], quad.redGreen[3]);
    return quad;
}

inline CellQuad NormaliseQuad(const CellQuad& sums, __m128d inv) {
    CellQuad quad;
    for (int32_t k = 0; k < 4; ++k) quad.redGreen[k] = NormalisePair(sums.redGreen[k], inv);
    quad.blue01 = NormalisePair(sums.blue01, inv);
    quad.blue23 = NormalisePair(sums.blue23, inv);
    return quad;
}

// Red and green as one 8-byte store, blue as one float: the fourth is left alone.
inline void StoreQuadRgb(float (*cells)[4], const CellQuad& quad, int32_t count) {
    const __m128 blues[4] = {quad.blue01, _mm_shuffle_ps(quad.blue01, quad.blue01, 1), quad.blue23,
                             _mm_shuffle_ps(quad.blue23, quad.blue23, 1)};
    for (int32_t k = 0; k < count; ++k) {
        _mm_storel_pi(reinterpret_cast<__m64*>(cells[k]), quad.redGreen[k]);
        _mm_store_ss(&cells[k][2], blues[k]);
    }
}

// The tone map of the quad, packed to bytes together: red, green of the four
// pixels in the low eight bytes, their blues in the next four. Each pixel
// gets red and green as one 16-bit store and blue as one byte: byte 3 is
// left alone.
inline void StoreQuadPixels(uint8_t (*pixels)[4], const CellQuad& quad, int32_t count) {
    const __m128i redGreen01 =
        _mm_unpacklo_epi64(ToneMapPair(quad.redGreen[0]), ToneMapPair(quad.redGreen[1]));
    const __m128i redGreen23 =
        _mm_unpacklo_epi64(ToneMapPair(quad.redGreen[2]), ToneMapPair(quad.redGreen[3]));
    const __m128i blue = _mm_unpacklo_epi64(ToneMapPair(quad.blue01), ToneMapPair(quad.blue23));
    const __m128i bytes =
        _mm_packus_epi16(_mm_packs_epi32(redGreen01, redGreen23), _mm_packs_epi32(blue, blue));
    const uint64_t redGreens = static_cast<uint64_t>(_mm_cvtsi128_si64(bytes));
    const uint64_t blues =
        static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(bytes, bytes)));
    for (int32_t k = 0; k < count; ++k) {
        const uint16_t pair = static_cast<uint16_t>(redGreens >> (16 * k));
        std::memcpy(pixels[k], &pair, sizeof pair);
        pixels[k][2] = static_cast<uint8_t>(blues >> (8 * k));
    }
}

// step(first, count) for every four cells, then once for the one to three
// left over. The whole fours pass a constant count, so their loop is built
// without the tests the last step needs.
template <typename Step>
inline void ForEachQuad(int32_t cellCount, Step step) {
    int32_t i = 0;
    for (; i + 4 <= cellCount; i += 4) step(i, 4);
    if (i < cellCount) step(i, cellCount - i);
}

// The reciprocal once, at double precision.
inline __m128d Reciprocal(float passCount) {
    return _mm_set1_pd(1.0 / static_cast<double>(passCount));
}

// 512 cells (8 KB of a float buffer) ahead: far enough that a line has come
// by the time the sweep reaches it; nearer or farther measured no better.
constexpr int32_t PREFETCH_CELLS = 512;

}  // namespace

// Nothing reads the display buffer or the preview while the sweep runs, so
// doing a cell's two steps together gives the bytes a second sweep over the
// display buffer would. The lines of both float buffers are asked for ahead:
// the hardware alone fetches them too late to keep the memory busy.
void NormaliseAndToneMap(const float (*accumulation)[4], float (*display)[4], uint8_t (*preview)[4],
                         int32_t cellCount, float passCount) {
    const __m128d inv = Reciprocal(passCount);
    ForEachQuad(cellCount, [&](int32_t i, int32_t count) {
        if (i + PREFETCH_CELLS < cellCount) {
            _mm_prefetch(reinterpret_cast<const char*>(accumulation[i + PREFETCH_CELLS]),
                         _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(display[i + PREFETCH_CELLS]), _MM_HINT_T0);
        }
        const CellQuad averages = NormaliseQuad(LoadQuad(accumulation + i, count), inv);
        StoreQuadRgb(display + i, averages, count);
        StoreQuadPixels(preview + i, averages, count);
    });
}

#else

// Where there is no SSE2 (a target other than x86-64), one value at a time,
// as the steps read.

namespace {

// inv x sum in double, below 0 becomes 0, rounded to float; NaN fails the
// test and is kept, and -0, which is not below 0, stays -0.
inline float NormaliseValue(float sum, double inv) {
    double v = inv * static_cast<double>(sum);
    if (v < 0.0) v = 0.0;
    return static_cast<float>(v);
}

}  // namespace

void NormaliseAndToneMap(const float (*accumulation)[4], float (*display)[4], uint8_t (*preview)[4],
                         int32_t cellCount, float passCount) {
    const double inv = 1.0 / static_cast<double>(passCount);
    for (int32_t i = 0; i < cellCount; ++i) {
        for (int32_t c = 0; c < 3; ++c) {
            const float average = NormaliseValue(accumulation[i][c], inv);
            display[i][c] = average;
            preview[i][c] = ToneMapValue(average);
        }
    }
}

#endif
