#pragma once

// sin and cos of a double angle, each multiplied by a float and rounded to
// float, bit for bit what
//     static_cast<float>(scale * sin(angle)), static_cast<float>(scale * cos(angle))
// give with the GNU C library's sin and cos (on x86-64 with fused
// multiply-add), on every platform and at a fraction of their cost. The
// renderer's lens angle and bounce angle are formed that way.
//
// How. The angle is reduced to r = angle - k pi/32 with |r| <= pi/64, and
//     sin(angle) = S_k cos r + C_k sin r,   cos(angle) = C_k cos r - S_k sin r
// with S_k, C_k the sine and cosine of k pi/32 from a table and short
// polynomials for sin r and cos r. The product with the scale is then rounded
// to float only when no float rounding boundary lies near it; otherwise the
// library's own sin and cos decide, as sampling/double_sin_cos.h works them
// out.
//
// Error bound (round to nearest throughout):
// - Reduction. k pi/32 is held as k (H1 + H2 + H3): H1 and H2 have 32
//   significant bits, so for |k| < 2^7 the products k H1 and k H2 are exact,
//   and angle - k H1 is exact too (both are multiples of ulp(angle) and the
//   difference is below 2^-4 with ulp(angle) >= 2^-57 whenever k != 0).
//   H1 + H2 + H3 is pi/32 to 2^-126. The two remaining subtractions round
//   once each, so r carries a relative error below 2^-52: no double in the
//   domain lies nearer a multiple of pi/2 than 2^-54 (the nearest is the
//   double next to pi/2, 6.1e-17 away), where the neglected k x 2^-126 and
//   the rounding of k H3 are far below one ulp of r.
// - Polynomials. The Taylor series of sin to r^7 and of cos to r^8 leave
//   r^9/9! and r^10/10!, below 2^-53 relative for |r| <= pi/64 (plus the
//   2^-46 by which k may miss the nearest integer); with their evaluation
//   sin r is within 2^-51 relative (most of it r's own error) and cos r
//   within 2^-52.5.
// - Table and reconstruction. S_k and C_k are correctly rounded (0 and 1 are
//   exact). Where a result can be near 0 (k a multiple of 32 for sin, 16 more
//   than one for cos) the other table entry is exactly 0 and the result is a
//   single product, within 2^-50.5; elsewhere the result is at least
//   sin(pi/64), about 0.049, while the two products err by at most 2^-51 in
//   all, which is below 2^-46 of the result.
// So each of sin and cos is within 2^-44 of the true value, relatively, with
// room to spare.
// Allowing the library the same 2^-44 (it documents less than one ulp,
// 2^-52), the two doubles differ by less than 2^-43 relatively, and after the
// multiplication by the scale, with its two roundings, the two products by
// less than 2^-42 of ours. Rounding to float is monotonic, so when no point
// where float rounding changes (a midpoint between two floats) lies within
// 2^-42 of our product, the library's product rounds to the same float.
// A double in the range of normal floats keeps the top 23 of its 52 fraction
// bits when rounded to float, and the midpoints are where the 29 bits dropped
// are exactly 2^28. So the test is that those bits lie more than 2^13 from
// 2^28: 2^13 double ulps, at least 2^-40 of the product, four times what is
// needed. About one product in 2^15 fails it and takes the library's value;
// so does every product outside the normal floats (zero, a subnormal or
// overflowing result, infinities, NaNs).
//
// The domain of the fast form is 2^-30 <= angle <= 8 (all that the
// renderer's angles, a nonzero word x 2^-32 x 2 pi, can be); outside it the
// library's method answers, and that gives NaN from |angle| >= 105414350.

#include <cstdint>
#include <cstring>

#include "sampling/double_sin_cos.h"

namespace scaled_sin_cos_detail {

// sin and cos of j pi/32, j = 0 .. 63, correctly rounded.
inline constexpr double TABLE[64][2] = {
    {0.0, 0x1.0000000000000p+0},
    {0x1.917a6bc29b42cp-4, 0x1.fd88da3d12526p-1},
    {0x1.8f8b83c69a60bp-3, 0x1.f6297cff75cb0p-1},
    {0x1.294062ed59f06p-2, 0x1.e9f4156c62ddap-1},
    {0x1.87de2a6aea963p-2, 0x1.d906bcf328d46p-1},
    {0x1.e2b5d3806f63bp-2, 0x1.c38b2f180bdb1p-1},
    {0x1.1c73b39ae68c8p-1, 0x1.a9b66290ea1a3p-1},
    {0x1.44cf325091dd6p-1, 0x1.8bc806b151741p-1},
    {0x1.6a09e667f3bcdp-1, 0x1.6a09e667f3bcdp-1},
    {0x1.8bc806b151741p-1, 0x1.44cf325091dd6p-1},
    {0x1.a9b66290ea1a3p-1, 0x1.1c73b39ae68c8p-1},
    {0x1.c38b2f180bdb1p-1, 0x1.e2b5d3806f63bp-2},
    {0x1.d906bcf328d46p-1, 0x1.87de2a6aea963p-2},
    {0x1.e9f4156c62ddap-1, 0x1.294062ed59f06p-2},
    {0x1.f6297cff75cb0p-1, 0x1.8f8b83c69a60bp-3},
    {0x1.fd88da3d12526p-1, 0x1.917a6bc29b42cp-4},
    {0x1.0000000000000p+0, 0.0},
    {0x1.fd88da3d12526p-1, -0x1.917a6bc29b42cp-4},
    {0x1.f6297cff75cb0p-1, -0x1.8f8b83c69a60bp-3},
    {0x1.e9f4156c62ddap-1, -0x1.294062ed59f06p-2},
    {0x1.d906bcf328d46p-1, -0x1.87de2a6aea963p-2},
    {0x1.c38b2f180bdb1p-1, -0x1.e2b5d3806f63bp-2},
    {0x1.a9b66290ea1a3p-1, -0x1.1c73b39ae68c8p-1},
    {0x1.8bc806b151741p-1, -0x1.44cf325091dd6p-1},
    {0x1.6a09e667f3bcdp-1, -0x1.6a09e667f3bcdp-1},
    {0x1.44cf325091dd6p-1, -0x1.8bc806b151741p-1},
    {0x1.1c73b39ae68c8p-1, -0x1.a9b66290ea1a3p-1},
    {0x1.e2b5d3806f63bp-2, -0x1.c38b2f180bdb1p-1},
    {0x1.87de2a6aea963p-2, -0x1.d906bcf328d46p-1},
    {0x1.294062ed59f06p-2, -0x1.e9f4156c62ddap-1},
    {0x1.8f8b83c69a60bp-3, -0x1.f6297cff75cb0p-1},
    {0x1.917a6bc29b42cp-4, -0x1.fd88da3d12526p-1},
    {0.0, -0x1.0000000000000p+0},
    {-0x1.917a6bc29b42cp-4, -0x1.fd88da3d12526p-1},
    {-0x1.8f8b83c69a60bp-3, -0x1.f6297cff75cb0p-1},
    {-0x1.294062ed59f06p-2, -0x1.e9f4156c62ddap-1},
    {-0x1.87de2a6aea963p-2, -0x1.d906bcf328d46p-1},
    {-0x1.e2b5d3806f63bp-2, -0x1.c38b2f180bdb1p-1},
    {-0x1.1c73b39ae68c8p-1, -0x1.a9b66290ea1a3p-1},
    {-0x1.44cf325091dd6p-1, -0x1.8bc806b151741p-1},
    {-0x1.6a09e667f3bcdp-1, -0x1.6a09e667f3bcdp-1},
    {-0x1.8bc806b151741p-1, -0x1.44cf325091dd6p-1},
    {-0x1.a9b66290ea1a3p-1, -0x1.1c73b39ae68c8p-1},
    {-0x1.c38b2f180bdb1p-1, -0x1.e2b5d3806f63bp-2},
    {-0x1.d906bcf328d46p-1, -0x1.87de2a6aea963p-2},
    {-0x1.e9f4156c62ddap-1, -0x1.294062ed59f06p-2},
    {-0x1.f6297cff75cb0p-1, -0x1.8f8b83c69a60bp-3},
    {-0x1.fd88da3d12526p-1, -0x1.917a6bc29b42cp-4},
    {-0x1.0000000000000p+0, 0.0},
    {-0x1.fd88da3d12526p-1, 0x1.917a6bc29b42cp-4},
    {-0x1.f6297cff75cb0p-1, 0x1.8f8b83c69a60bp-3},
    {-0x1.e9f4156c62ddap-1, 0x1.294062ed59f06p-2},
    {-0x1.d906bcf328d46p-1, 0x1.87de2a6aea963p-2},
    {-0x1.c38b2f180bdb1p-1, 0x1.e2b5d3806f63bp-2},
    {-0x1.a9b66290ea1a3p-1, 0x1.1c73b39ae68c8p-1},
    {-0x1.8bc806b151741p-1, 0x1.44cf325091dd6p-1},
    {-0x1.6a09e667f3bcdp-1, 0x1.6a09e667f3bcdp-1},
    {-0x1.44cf325091dd6p-1, 0x1.8bc806b151741p-1},
    {-0x1.1c73b39ae68c8p-1, 0x1.a9b66290ea1a3p-1},
    {-0x1.e2b5d3806f63bp-2, 0x1.c38b2f180bdb1p-1},
    {-0x1.87de2a6aea963p-2, 0x1.d906bcf328d46p-1},
    {-0x1.294062ed59f06p-2, 0x1.e9f4156c62ddap-1},
    {-0x1.8f8b83c69a60bp-3, 0x1.f6297cff75cb0p-1},
    {-0x1.917a6bc29b42cp-4, 0x1.fd88da3d12526p-1},
};

inline constexpr double INVERSE_STEP = 0x1.45f306dc9c883p+3;  // 32 / pi
inline constexpr double STEP_1 = 0x1.921fb54400000p-4;        // pi/32 = STEP_1 + STEP_2 + STEP_3
inline constexpr double STEP_2 = 0x1.0b4611a600000p-38;
inline constexpr double STEP_3 = 0x1.3198a2e037073p-73;
// Adding 1.5 x 2^52 rounds a double below 2^51 to an integer, in the low bits.
inline constexpr double ROUNDER = 0x1.8p52;
inline constexpr double SMALLEST_ANGLE = 0x1p-30;
inline constexpr double LARGEST_ANGLE = 8.0;
// The float rounding of a double: the fraction bits it drops, where they make
// a midpoint, and how near to one a product may lie.
inline constexpr uint64_t DROPPED_BITS = (uint64_t{1} << 29) - 1;
inline constexpr uint64_t MIDPOINT = uint64_t{1} << 28;
inline constexpr uint64_t GUARD = uint64_t{1} << 13;
// The biased exponents of doubles from 2^-126 to just below 2^128.
inline constexpr uint64_t LOWEST_NORMAL_FLOAT_EXPONENT = 1023 - 126;
inline constexpr uint64_t HIGHEST_FLOAT_EXPONENT = 1023 + 127;

// The cores that the functions below and the renderer's SIMD lanes
// (sampling/sin_cos_lanes.h) share. Static and always inlined: each
// file that uses them has its own copy, compiled with its own instructions,
// and a loop over lanes that calls them becomes SIMD instructions.

// Whether the angle lies in the domain above.
[[gnu::always_inline]] static inline bool InDomain(double angle) {
    return (angle >= SMALLEST_ANGLE) & (angle <= LARGEST_ANGLE);
}

// sin(angle) and cos(angle) for an angle in the domain.
[[gnu::always_inline]] static inline void SinCosInDomain(double angle, double& sine,
                                                         double& cosine) {
    const double shifted = angle * INVERSE_STEP + ROUNDER;
    uint64_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    const int32_t k = static_cast<int32_t>(bits & 63u);
    const double kd = shifted - ROUNDER;
    const double r = ((angle - kd * STEP_1) - kd * STEP_2) - kd * STEP_3;
    // The polynomials in pairs of terms (r^2 and r^4 formed side by side), so
    // that fewer operations wait for each other than in Horner's form.
    const double r2 = r * r;
    const double r3 = r * r2;
    const double r4 = r2 * r2;
    const double sinR = r + r3 * ((-1.0 / 6 + r2 * (1.0 / 120)) + r4 * (-1.0 / 5040));
    const double cosR =
        1.0 + (r2 * (-0.5 + r2 * (1.0 / 24)) + (r4 * r2) * (-1.0 / 720 + r2 * (1.0 / 40320)));
    // The table as one run of doubles, so that a SIMD gather takes an index
    // times 8.
    const double sk = (&TABLE[0][0])[2 * k];
    const double ck = (&TABLE[0][0])[2 * k + 1];
    sine = sk * cosR + ck * sinR;
    cosine = ck * cosR - sk * sinR;
}

// Whether a double's rounding to float is sure: its exponent is a normal
// float's and the bits rounding drops lie more than guard from a midpoint.
[[gnu::always_inline]] static inline bool RoundsSurelyWithin(double value, uint64_t guard) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const uint64_t exponent = (bits >> 52) & 0x7FF;
    const uint64_t dropped = bits & DROPPED_BITS;
    const uint64_t fromMidpoint = dropped > MIDPOINT ? dropped - MIDPOINT : MIDPOINT - dropped;
    return (exponent - LOWEST_NORMAL_FLOAT_EXPONENT <=
            HIGHEST_FLOAT_EXPONENT - LOWEST_NORMAL_FLOAT_EXPONENT) &
           (fromMidpoint > guard);
}

// One product rounded to float, or false when a float rounding boundary lies
// within the error bound of it.
inline bool RoundsSurely(double product, float& rounded) {
    rounded = static_cast<float>(product);
    return RoundsSurelyWithin(product, GUARD);
}

}  // namespace scaled_sin_cos_detail

// sin(angle) and cos(angle) within 2^-44 relative in the domain above; false
// (and nothing written) outside it.
inline bool SinCosNear(double angle, double& sine, double& cosine) {
    if (!scaled_sin_cos_detail::InDomain(angle)) return false;
    scaled_sin_cos_detail::SinCosInDomain(angle, sine, cosine);
    return true;
}

inline void ScaledSinCos(double angle, float scale, float& scaledSin, float& scaledCos) {
    double sine, cosine;
    if (SinCosNear(angle, sine, cosine) &&
        scaled_sin_cos_detail::RoundsSurely(scale * sine, scaledSin) &&
        scaled_sin_cos_detail::RoundsSurely(scale * cosine, scaledCos)) {
        return;
    }
    scaledSin = static_cast<float>(scale * DoubleSin(angle));
    scaledCos = static_cast<float>(scale * DoubleCos(angle));
}
