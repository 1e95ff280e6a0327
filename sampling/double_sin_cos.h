#pragma once

// sin and cos of a double, bit for bit what the GNU C library's sin and cos
// return on x86-64 processors with fused multiply-add (its FMA variant, the
// one every current x86-64 processor runs; aarch64 builds the same code with
// the same fusions). Those results are not always the correctly rounded ones:
// about one in 1,700 of the renderer's angles is a double's last place off,
// five million in all, far too many to keep as a table of exceptions. So this
// is the library's own method, step for step: the same constants and table,
// the same operations in the same order, the multiply-adds it fuses fused,
// and every fusion done exactly in integers (sampling/fused_multiply_add.h),
// so that each platform and instruction set gives these bits.
//
// The method: below 0.855 a table of sin and cos of i/128 (as double plus
// correction) and short polynomials in the remainder, or, below 0.126, a
// Taylor series; from 0.855 to 2.426 the same about pi/2; above, reduction
// by multiples of pi/2 to an angle and a correction first.
//
// For |angle| < 105414350; beyond that, and for infinities and NaNs, NaN.
// Slow next to the table and polynomials of sampling/scaled_sin_cos.h (some
// twenty exact multiply-adds): it answers the lanes whose rounding is in
// doubt there.
//
// Where it comes from: the method, its table and its constants are those of
// the GNU C library's double sin and cos (IBM's Accurate Mathematical
// Library as the GNU C library carries it, under the GNU Lesser General
// Public License 2.1 or later); the text of the code here is our own. The
// functions are static: each file that includes this has its own copy,
// compiled with its own instructions (see simd/lanes.h).

#include <cstdint>
#include <cstring>
#include <limits>

#include "sampling/double_sin_cos_table.h"
#include "sampling/fused_multiply_add.h"

namespace double_sin_cos_detail {

// The Taylor series of sin: 1/3!, 1/5!, ... as the library rounds them.
inline constexpr double S1 = -0x1.5555555555555p-3;
inline constexpr double S2 = 0x1.1111111110ECEp-7;
inline constexpr double S3 = -0x1.A01A019DB08B8p-13;
inline constexpr double S4 = 0x1.71DE27B9A7ED9p-19;
inline constexpr double S5 = -0x1.ADDFFC2FCDF59p-26;
// The polynomials for the remainder after the table's point.
inline constexpr double SN3 = -0x1.5555555555515p-3;
inline constexpr double SN5 = 0x1.11110e829872fp-7;
inline constexpr double CS2 = 0.5;
inline constexpr double CS4 = -0x1.5555555555535p-5;
inline constexpr double CS6 = 0x1.6c16bedd9e239p-10;
// Adding 1.5 x 2^45 rounds to a multiple of 1/128, the table's index in the
// low bits.
inline constexpr double BIG = 0x1.8p45;
// pi/2 = HP0 + HP1.
inline constexpr double HP0 = 0x1.921FB54442D18p0;
inline constexpr double HP1 = 0x1.1A62633145C07p-54;
// pi/2 in four parts for the reduction, and 2/pi.
inline constexpr double MP1 = 0x1.921FB58000000p0;
inline constexpr double MP2 = -0x1.DDE973C000000p-27;
inline constexpr double PP3 = -0x1.CB3B398000000p-55;
inline constexpr double PP4 = -0x1.d747f23e32ed7p-83;
inline constexpr double HPINV = 0x1.45F306DC9C883p-1;
inline constexpr double TOINT = 0x1.8p52;
inline constexpr double TAYLOR_LIMIT = 0.126;
// The bounds of the branches, as the high 32 bits of |angle|.
inline constexpr uint32_t SIN_TINY = 0x3e500000;      // 2^-26: sin x = x
inline constexpr uint32_t COS_TINY = 0x3e400000;      // 2^-27: cos x = 1
inline constexpr uint32_t NEAR_ZERO = 0x3feb6000;     // 0.855469
inline constexpr uint32_t NEAR_HALF_PI = 0x400368fd;  // 2.426265
inline constexpr uint32_t REDUCIBLE = 0x419921FB;     // 105414350

static inline uint64_t Bits(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}
static inline double FromBits(uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}
static inline double Abs(double x) {
    return FromBits(Bits(x) & ~(uint64_t{1} << 63));
}
static inline double CopySign(double magnitude, double sign) {
    return FromBits((Bits(magnitude) & ~(uint64_t{1} << 63)) | (Bits(sign) & (uint64_t{1} << 63)));
}
static inline uint32_t HighWord(double x) {
    return static_cast<uint32_t>(Bits(Abs(x)) >> 32);
}
// a x b + c and c - a x b, each rounded once.
static inline double Fma(double a, double b, double c) {
    return FusedMultiplyAdd(a, b, c);
}
static inline double Fnma(double a, double b, double c) {
    return FusedMultiplyAdd(-a, b, c);
}

// sin(x + dx) for |x| < 0.126.
static inline double TaylorSin(double x, double dx) {
    const double xx = x * x;
    double p = Fma(xx, S5, S4);
    p = Fma(xx, p, S3);
    p = Fma(xx, p, S2);
    p = Fma(xx, p, S1);
    return x + Fma(Fma(p, x, -(0.5 * dx)), xx, dx);
}

// The table entry nearest |x| and the remainder past it.
inline const double* TableEntry(double absolute, double& remainder) {
    const double u = BIG + absolute;
    remainder = absolute - (u - BIG);
    return DOUBLE_SIN_COS_TABLE[static_cast<uint32_t>(Bits(u))];
}

// sin(x + dx), x no larger than 0.855 in size.
static inline double DoSin(double x, double dx) {
    if (Abs(x) < TAYLOR_LIMIT) return TaylorSin(x, dx);
    const double original = x;
    if (x <= 0) dx = -dx;
    const double* entry = TableEntry(Abs(x), x);
    const double xx = x * x;
    const double s = x + Fma(x * xx, Fma(xx, SN5, SN3), dx);
    const double c = Fma(x, dx, xx * Fma(xx, Fma(xx, CS6, CS4), CS2));
    const double correction = Fma(s, entry[2], Fnma(c, entry[0], Fma(s, entry[3], entry[1])));
    return CopySign(entry[0] + correction, original);
}

// cos(x + dx), x no larger than 0.855 in size.
static inline double DoCos(double x, double dx) {
    if (x < 0) dx = -dx;
    double remainder;
    const double* entry = TableEntry(Abs(x), remainder);
    x = remainder + dx;
    const double xx = x * x;
    const double s = Fma(x * xx, Fma(xx, SN5, SN3), x);
    const double c = xx * Fma(xx, Fma(xx, CS6, CS4), CS2);
    const double correction = Fnma(s, entry[0], Fnma(c, entry[2], Fnma(s, entry[1], entry[3])));
    return entry[2] + correction;
}

// x less the nearest multiple n pi/2, as a + da; returns n mod 4.
static inline uint32_t Reduce(double x, double& a, double& da) {
    const double t = Fma(x, HPINV, TOINT);
    const double xn = t - TOINT;
    const double y = Fnma(xn, MP2, Fnma(xn, MP1, x));
    const double t2 = Fnma(xn, PP3, y);
    const double db = Fnma(xn, PP3, y - t2);
    a = Fnma(xn, PP4, t2);
    da = db + Fnma(xn, PP4, t2 - a);
    return static_cast<uint32_t>(Bits(t)) & 3;
}

static inline double InQuadrant(double a, double da, uint32_t n) {
    const double value = (n & 1) != 0 ? DoCos(a, da) : DoSin(a, da);
    return (n & 2) != 0 ? -value : value;
}

}  // namespace double_sin_cos_detail

static inline double DoubleSin(double x) {
    using namespace double_sin_cos_detail;
    const uint32_t high = HighWord(x);
    if (high < SIN_TINY) return x;
    if (high < NEAR_ZERO) return DoSin(x, 0.0);
    if (high < NEAR_HALF_PI) return CopySign(DoCos(HP0 - Abs(x), HP1), x);
    if (high < REDUCIBLE) {
        double a, da;
        const uint32_t n = Reduce(x, a, da);
        return InQuadrant(a, da, n);
    }
    return std::numeric_limits<double>::quiet_NaN();
}

static inline double DoubleCos(double x) {
    using namespace double_sin_cos_detail;
    const uint32_t high = HighWord(x);
    if (high < COS_TINY) return 1.0;
    if (high < NEAR_ZERO) return DoCos(x, 0.0);
    if (high < NEAR_HALF_PI) {
        const double y = HP0 - Abs(x);
        const double a = y + HP1;
        return DoSin(a, (y - a) + HP1);
    }
    if (high < REDUCIBLE) {
        double a, da;
        const uint32_t n = Reduce(x, a, da);
        return InQuadrant(a, da, n + 1);
    }
    return std::numeric_limits<double>::quiet_NaN();
}
