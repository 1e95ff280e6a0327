#include "render/tone_map.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

// Both sweeps run four floats of a cell at a time with SSE2, which every
// x86-64 has: the same double-precision products, comparisons and roundings
// as the one-value-at-a-time definitions, ToneMapValue among them. Only
// r, g, b of a cell or pixel are stored; the fourth float or byte is never
// written.

void NormaliseAccumulation(const float (*accumulation)[4], float (*display)[4], int32_t cellCount,
                           float passCount) {
    const __m128d inv = _mm_set1_pd(1.0 / static_cast<double>(passCount));
    const __m128d zero = _mm_setzero_pd();
    for (int32_t i = 0; i < cellCount; ++i) {
        const __m128 sums = _mm_loadu_ps(accumulation[i]);
        // v = inv x sum in double; then below 0 becomes 0. max(0, v) answers
        // v whenever v is NaN (the second operand wins), so NaN is kept, and
        // -0, which is not below 0, stays -0.
        const __m128d redGreen = _mm_max_pd(zero, _mm_mul_pd(inv, _mm_cvtps_pd(sums)));
        const __m128d blueFourth =
            _mm_max_pd(zero, _mm_mul_pd(inv, _mm_cvtps_pd(_mm_movehl_ps(sums, sums))));
        _mm_storel_pi(reinterpret_cast<__m64*>(display[i]), _mm_cvtpd_ps(redGreen));
        _mm_store_ss(&display[i][2], _mm_cvtpd_ps(blueFourth));
    }
}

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

// One pixel's r, g, b (and the fourth value, which is never stored) as four
// 32-bit bytes' worth: clamped, scaled by 255.9 in double and truncated.
inline __m128i ToneMapPixel(const float* cell) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128d scale = _mm_set1_pd(TONE_SCALE);
    __m128 x = _mm_loadu_ps(cell);
    // NaN to 0 first (a NaN is the one value unequal to itself), then the
    // clamp to [0, 1]; the product is formed in double and truncated.
    x = _mm_and_ps(x, _mm_cmpeq_ps(x, x));
    x = _mm_max_ps(_mm_min_ps(x, one), zero);
    const __m128i low = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtps_pd(x), scale));
    const __m128i high = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), scale));
    return _mm_unpacklo_epi64(low, high);
}

// Red and green as one 16-bit store, blue as one byte: byte 3 is left alone.
inline void StoreRgb(uint8_t* pixel, uint32_t rgb) {
    const uint16_t redGreen = static_cast<uint16_t>(rgb);
    std::memcpy(pixel, &redGreen, sizeof redGreen);
    pixel[2] = static_cast<uint8_t>(rgb >> 16);
}

void ToneMapDisplay(const float (*display)[4], uint8_t (*preview)[4], int32_t pixelCount) {
    int32_t i = 0;
    // Four pixels at a time share the packing down to bytes.
    for (; i + 4 <= pixelCount; i += 4) {
        const __m128i firstTwo =
            _mm_packs_epi32(ToneMapPixel(display[i]), ToneMapPixel(display[i + 1]));
        const __m128i lastTwo =
            _mm_packs_epi32(ToneMapPixel(display[i + 2]), ToneMapPixel(display[i + 3]));
        const __m128i bytes = _mm_packus_epi16(firstTwo, lastTwo);
        StoreRgb(preview[i], static_cast<uint32_t>(_mm_cvtsi128_si32(bytes)));
        StoreRgb(preview[i + 1],
                 static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 4))));
        StoreRgb(preview[i + 2],
                 static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 8))));
        StoreRgb(preview[i + 3],
                 static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 12))));
    }
    for (; i < pixelCount; ++i) {
        const __m128i words = ToneMapPixel(display[i]);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(words, words), words);
        StoreRgb(preview[i], static_cast<uint32_t>(_mm_cvtsi128_si32(bytes)));
    }
}
