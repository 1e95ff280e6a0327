#pragma once

// a x b + c rounded once, to nearest with ties to even: what a fused
// multiply-add instruction gives, worked out in integers so that every
// processor and compiler gives the same bits whether it has the instruction
// or not (the C library's fma is not trusted with that everywhere). For
// finite a, b and c. Slow beside the instruction: it serves the rare lanes
// whose rounding the ordinary operations cannot settle.
// Static, as the lanes' code is: each file has its own copy.

#include <cstdint>
#include <cstring>

namespace fused_multiply_add_detail {

__extension__ typedef unsigned __int128 Wide;

// A finite double as sign x significand x 2^exponent, the significand an
// integer.
struct Unpacked {
    bool negative;
    int64_t exponent;
    uint64_t significand;
};

static inline Unpacked Unpack(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const uint64_t biased = (bits >> 52) & 0x7FF;
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    if (biased == 0) return {(bits >> 63) != 0, -1074, fraction};
    return {(bits >> 63) != 0, static_cast<int64_t>(biased) - 1075, fraction | (uint64_t{1} << 52)};
}

static inline int HighestBit(Wide x) {
    const uint64_t high = static_cast<uint64_t>(x >> 64);
    return high != 0 ? 127 - __builtin_clzll(high) : 63 - __builtin_clzll(static_cast<uint64_t>(x));
}

// +-m x 2^e for m != 0, rounded to the nearest double. Bits below the
// rounding position are all present in m (a sticky bit, where some were
// dropped, sits well below it).
static inline double Round(bool negative, Wide m, int64_t e) {
    const int top = HighestBit(m);
    int64_t lowest = top + e - 52;  // the exponent of the result's last place
    if (lowest < -1074) lowest = -1074;
    const int64_t shift = lowest - e;
    uint64_t kept;
    if (shift <= 0) {
        kept = static_cast<uint64_t>(m << -shift);
    } else if (shift > 128) {
        kept = 0;
    } else {
        const Wide rest = shift == 128 ? m : m & ((Wide{1} << shift) - 1);
        const Wide half = Wide{1} << (shift - 1);
        kept = shift == 128 ? 0 : static_cast<uint64_t>(m >> shift);
        kept += (rest > half) | ((rest == half) & (kept & 1));
    }
    // A carry out of the significand moves into the exponent by itself.
    uint64_t bits = (static_cast<uint64_t>(lowest + 1074) << 52) + kept;
    if (bits >= uint64_t{0x7FF} << 52) bits = uint64_t{0x7FF} << 52;  // overflow: infinity
    bits |= static_cast<uint64_t>(negative) << 63;
    double result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

}  // namespace fused_multiply_add_detail

static inline double FusedMultiplyAdd(double a, double b, double c) {
    using namespace fused_multiply_add_detail;
    const Unpacked x = Unpack(a), y = Unpack(b), z = Unpack(c);
    // A zero product is exact, and so is the ordinary form then.
    if (x.significand == 0 || y.significand == 0) return a * b + c;
    Wide product = Wide{x.significand} * y.significand;
    int64_t productExponent = x.exponent + y.exponent;
    const bool productNegative = x.negative != y.negative;
    if (z.significand == 0) return Round(productNegative, product, productExponent);
    // Both terms with their leading bit at bit 125, leaving room for a carry.
    const int productShift = 125 - HighestBit(product);
    product <<= productShift;
    productExponent -= productShift;
    Wide addend = z.significand;
    const int addendShift = 125 - HighestBit(addend);
    addend <<= addendShift;
    const int64_t addendExponent = z.exponent - addendShift;
    // The smaller term shifted to the larger's exponent, the bits it loses
    // kept as one sticky bit. Both have at least 19 zero bits at the bottom,
    // so no bit is lost where the terms could cancel.
    const bool productLarger = productExponent > addendExponent ||
                               (productExponent == addendExponent && product >= addend);
    Wide large = productLarger ? product : addend;
    Wide small = productLarger ? addend : product;
    const int64_t exponent = productLarger ? productExponent : addendExponent;
    const int64_t apart =
        productLarger ? productExponent - addendExponent : addendExponent - productExponent;
    if (apart >= 127) {
        small = 1;
    } else if (apart > 0) {
        const bool lost = (small & ((Wide{1} << apart) - 1)) != 0;
        small = (small >> apart) | static_cast<Wide>(lost);
    }
    const bool largeNegative = productLarger ? productNegative : z.negative;
    const bool sameSign = productNegative == z.negative;
    const Wide sum = sameSign ? large + small : large - small;
    if (sum == 0) return 0.0;  // exact cancellation is +0 when rounding to nearest
    return Round(largeNegative, sum, exponent);
}
