#pragma once

// The sine and cosine the picture depends on, for one lane and for many,
// bit for bit the GNU C library's: the lens angle's and the bounce's scaled
// double ones (ScaledSinCos), and the bounce's float ones (sinf, cosf).
// Many lanes work the table and polynomials of sampling/scaled_sin_cos.h
// side by side and hand the library's own methods (sampling/double_sin_cos.h,
// sampling/float_sin_cos.h) only the lanes whose rounding is in doubt, and
// of those only the lanes wanted.

#include <cstdint>

#include "sampling/double_sin_cos.h"
#include "sampling/float_sin_cos.h"
#include "sampling/scaled_sin_cos.h"
#include "simd/lanes.h"

namespace sin_cos_lanes_detail {

using namespace scaled_sin_cos_detail;

// The GNU C library's sinf and cosf round their results correctly except
// within 0.061 of a float's last place from a midpoint between two floats
// (tests/transport/bounce_sin_cos_test.cpp checks every float angle a bounce
// can take). Past this guard, 0.078 of a last place (5 x 2^23 of the 2^29
// bits a double has below a float's), their answer is the correctly rounded
// one, which the double sine and cosine give.
inline constexpr uint64_t FLOAT_SIN_COS_GUARD = uint64_t{5} << 23;

}  // namespace sin_cos_lanes_detail

namespace {

// One lane: the functions themselves.
LANE_INLINE void ScaledSinCos(double angle, float scale, bool, float& scaledSin, float& scaledCos) {
    ::ScaledSinCos(angle, scale, scaledSin, scaledCos);
}
LANE_INLINE void FloatSinCos(float angle, bool, float& sine, float& cosine) {
    FloatSinCosOfAngle(angle, sine, cosine);
}

// The lanes go through arrays: the loops over them are what the compiler
// turns into SIMD instructions, the table look-ups into gathers.
template <int W>
LANE_INLINE void ScaledSinCos(DoubleLanes<W> angles, FloatLanes<W> scales, MaskLanes<W> wanted,
                              FloatLanes<W>& scaledSin, FloatLanes<W>& scaledCos) {
    using namespace sin_cos_lanes_detail;
    double angle[W];
    float scale[W], sines[W], cosines[W];
    int32_t want[W], sure[W];
    Store(angle, angles);
    Store(scale, scales);
    Store(want, ToInt(wanted));
    for (int i = 0; i < W; ++i) {
        const double a = angle[i];
        double sine, cosine;
        SinCosInDomain(a, sine, cosine);
        const double sinProduct = scale[i] * sine;
        const double cosProduct = scale[i] * cosine;
        sines[i] = static_cast<float>(sinProduct);
        cosines[i] = static_cast<float>(cosProduct);
        sure[i] = (want[i] == 0) | (InDomain(a) & RoundsSurelyWithin(sinProduct, GUARD) &
                                    RoundsSurelyWithin(cosProduct, GUARD));
    }
    // About one lane in 2^14; the lanes are asked all at once whether any is.
    int32_t allSure = 1;
    for (int i = 0; i < W; ++i) allSure &= sure[i];
    if (!allSure) {
        for (int i = 0; i < W; ++i) {
            if (sure[i]) continue;
            sines[i] = static_cast<float>(scale[i] * DoubleSin(angle[i]));
            cosines[i] = static_cast<float>(scale[i] * DoubleCos(angle[i]));
        }
    }
    scaledSin = Load<W>(sines);
    scaledCos = Load<W>(cosines);
}

template <int W>
LANE_INLINE void FloatSinCos(FloatLanes<W> angles, MaskLanes<W> wanted, FloatLanes<W>& sine,
                             FloatLanes<W>& cosine) {
    using namespace sin_cos_lanes_detail;
    float angle[W], sines[W], cosines[W];
    int32_t want[W], sure[W];
    Store(angle, angles);
    Store(want, ToInt(wanted));
    for (int i = 0; i < W; ++i) {
        const double a = angle[i];
        double s, c;
        SinCosInDomain(a, s, c);
        sines[i] = static_cast<float>(s);
        cosines[i] = static_cast<float>(c);
        sure[i] = (want[i] == 0) | (InDomain(a) & RoundsSurelyWithin(s, FLOAT_SIN_COS_GUARD) &
                                    RoundsSurelyWithin(c, FLOAT_SIN_COS_GUARD));
    }
    // About one lane in six is left to the library's own method; which ones
    // is a matter of chance, so they are listed without a branch first.
    int32_t unsure[W];
    int32_t count = 0;
    for (int i = 0; i < W; ++i) {
        unsure[count] = i;
        count += sure[i] == 0;
    }
    for (int k = 0; k < count; ++k) {
        const int i = unsure[k];
        FloatSinCosOfAngle(angle[i], sines[i], cosines[i]);
    }
    sine = Load<W>(sines);
    cosine = Load<W>(cosines);
}

}  // namespace
