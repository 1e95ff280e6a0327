#pragma once

// The unit draw: a word x 2^-32, exact in double precision (a word needs 32
// significant bits, more than a float has). Words travel as int32_t lanes;
// the word less 2^31 is that signed integer, which every SIMD set converts
// to double, and adding 2^31 back is exact.

#include <cstdint>

#include "simd/lanes.h"

namespace {

template <typename I>
LANE_INLINE auto UnitDraw(I word) {
    return (ToDouble(word ^ INT32_MIN) + 2147483648.0) * 2.3283064365386963e-10;
}

}  // namespace
