#pragma once

// sinf and cosf of a float, bit for bit what the GNU C library's return on
// x86-64 processors with fused multiply-add (and on aarch64). They are not
// correctly rounded near a midpoint between two floats: on the bounce's
// angles, 0 to pi, they differ from the correctly rounded float on about
// 1.25 million angles (one in 860), too many for a table of exceptions. So
// this is the library's method: the angle less the nearest multiple n pi/2
// (in one multiply-add, with pi/2 as a double), then a polynomial for sin or
// cos of the remainder in double, rounded to float once. The same constants
// and operations as the library; the multiply-adds it fuses are fused here
// exactly (sampling/fused_multiply_add.h).
//
// Exact fusion costs tens of nanoseconds, so each lane first works the same
// steps in ordinary operations, side by side with the other lanes, and
// bounds how far that can be from the fused result: the fused steps differ
// from the ordinary ones only by the rounding of their products, a few
// double last places in all. Where the float rounding is the same across
// that bound (all but about one lane in a million), that is the answer;
// the rest take the fused steps.
//
// For |angle| < 120; beyond that, and for infinities and NaNs, NaN.
//
// Where it comes from: the method and its constants are those of the GNU C
// library's sinf and cosf (which came from Arm's optimized routines); the
// text of the code here is our own. The functions are static: each file
// that includes this has its own copy, compiled with its own instructions
// (see simd/lanes.h).

#include <cstdint>
#include <cstring>
#include <limits>

#include "sampling/fused_multiply_add.h"

namespace float_sin_cos_detail {

// 2/pi x 2^24 (the quadrant lands in bits 24 and up) and pi/2.
inline constexpr double HALF_PI_INVERSE = 0x1.45F306DC9C883p+23;
inline constexpr double HALF_PI = 0x1.921FB54442D18p0;
// cos r = C0 + C1 r^2 + ... + C4 r^8, sin r = r + S1 r^3 + S2 r^5 + S3 r^7.
inline constexpr double C0 = 1.0;
inline constexpr double C1 = -0x1.ffffffd0c621cp-2;
inline constexpr double C2 = 0x1.55553e1068f19p-5;
inline constexpr double C3 = -0x1.6c087e89a359dp-10;
inline constexpr double C4 = 0x1.99343027bf8c3p-16;
inline constexpr double S1 = -0x1.555545995a603p-3;
inline constexpr double S2 = 0x1.1107605230bc4p-7;
inline constexpr double S3 = -0x1.994eb3774cf24p-13;
// |angle| below 2^-12: sin is the angle, cos is 1. From 120: not handled.
inline constexpr uint32_t TINY = 0x39800000;
inline constexpr uint32_t LIMIT = 0x42f00000;
// The bound on the fused steps' distance from the ordinary ones, in parts
// of the remainder (sin), of one (cos) and of n: five times the few double
// last places that the roundings of the products add up to.
inline constexpr double SIN_PART_BOUND = 0x1p-47;
inline constexpr double COS_PART_BOUND = 0x1p-47;
inline constexpr double QUADRANT_BOUND = 0x1p-50;

[[gnu::always_inline]] static inline uint32_t AbsoluteBits(float angle) {
    uint32_t bits;
    std::memcpy(&bits, &angle, sizeof bits);
    return bits & 0x7FFFFFFFu;
}

// The nearest multiple of pi/2 as the library finds it: truncation of the
// scaled product, then rounding in the integer.
[[gnu::always_inline]] static inline int32_t Quadrant(double x) {
    return (static_cast<int32_t>(x * HALF_PI_INVERSE) + 0x800000) >> 24;
}

template <bool FUSED>
[[gnu::always_inline]] static inline double MultiplyAdd(double a, double b, double c) {
    if constexpr (FUSED) {
        return FusedMultiplyAdd(a, b, c);
    } else {
        return a * b + c;
    }
}

// The sine and the cosine polynomial at the remainder x - n pi/2, before
// rounding, with the signs of quadrant n: sin(x) is sinPart and cos(x)
// cosPart for even n, the other way round for odd n.
template <bool FUSED>
[[gnu::always_inline]] static inline void Parts(double x, int32_t n, double& remainder,
                                                double& sinPart, double& cosPart) {
    const double r = MultiplyAdd<FUSED>(-static_cast<double>(n), HALF_PI, x);
    remainder = r;
    const double sign = ((n + 1) & 2) != 0 ? -1.0 : 1.0;
    const double flip = (n & 2) != 0 ? -1.0 : 1.0;
    const double rs = r * sign;
    const double r2 = r * r;
    const double r3 = r2 * rs;
    const double r7 = r2 * r3;
    const double sinTail = MultiplyAdd<FUSED>(r2, S3, S2);
    sinPart = MultiplyAdd<FUSED>(sinTail, r7, MultiplyAdd<FUSED>(r3, S1, rs));
    const double r4 = r2 * r2;
    const double r6 = r2 * r4;
    const double cosHead = MultiplyAdd<FUSED>(r2, C1 * flip, C0 * flip);
    const double cosTail = MultiplyAdd<FUSED>(r2, C4 * flip, C3 * flip);
    cosPart = MultiplyAdd<FUSED>(cosTail, r6, MultiplyAdd<FUSED>(r4, C2 * flip, cosHead));
}

// Whether every double within bound of value rounds to the same float.
[[gnu::always_inline]] static inline bool RoundsAlike(double value, double bound) {
    return static_cast<float>(value - bound) == static_cast<float>(value + bound);
}

// The lane's answer in ordinary operations, and whether it is sure to be the
// fused one.
[[gnu::always_inline]] static inline bool SinCosPlain(float angle, float& sine, float& cosine) {
    const uint32_t bits = AbsoluteBits(angle);
    // Outside the domain the quadrant would not fit an integer: 0 instead,
    // and the answer is not taken.
    const double x = bits < LIMIT ? angle : 0.0;
    const int32_t n = Quadrant(x);
    double remainder, sinPart, cosPart;
    Parts<false>(x, n, remainder, sinPart, cosPart);
    const bool odd = (n & 1) != 0;
    const double s = odd ? cosPart : sinPart;
    const double c = odd ? sinPart : cosPart;
    const double absRemainder = remainder < 0 ? -remainder : remainder;
    const double quadrantPart = QUADRANT_BOUND * static_cast<double>(n < 0 ? -n : n);
    const double sinBound = SIN_PART_BOUND * absRemainder + quadrantPart;
    const double cosBound = COS_PART_BOUND + quadrantPart;
    const bool tiny = bits < TINY;
    sine = tiny ? angle : static_cast<float>(s);
    cosine = tiny ? 1.0f : static_cast<float>(c);
    return tiny | ((bits < LIMIT) & RoundsAlike(s, odd ? cosBound : sinBound) &
                   RoundsAlike(c, odd ? sinBound : cosBound));
}

}  // namespace float_sin_cos_detail

// The fused steps, for any lane.
static inline void FloatSinCosExact(float angle, float& sine, float& cosine) {
    using namespace float_sin_cos_detail;
    const uint32_t bits = AbsoluteBits(angle);
    if (bits < TINY) {
        sine = angle;
        cosine = 1.0f;
        return;
    }
    if (bits >= LIMIT) {
        sine = cosine = std::numeric_limits<float>::quiet_NaN();
        return;
    }
    const double x = angle;
    const int32_t n = Quadrant(x);
    double remainder, sinPart, cosPart;
    Parts<true>(x, n, remainder, sinPart, cosPart);
    const bool odd = (n & 1) != 0;
    sine = static_cast<float>(odd ? cosPart : sinPart);
    cosine = static_cast<float>(odd ? sinPart : cosPart);
}

static inline void FloatSinCosOfAngle(float angle, float& sine, float& cosine) {
    if (!float_sin_cos_detail::SinCosPlain(angle, sine, cosine))
        FloatSinCosExact(angle, sine, cosine);
}
