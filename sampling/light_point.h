#pragma once

// A point on the lamp for W lanes at once, from each lane's three unit
// draws, uniform over the lamp's area; SampleLightPoint is its one-lane call.
//
// Precision: the triangle choice runs in double. The second draw is rounded
// to float (f) and the third kept in double (e), so g = 1 - f - e is double;
// on each axis the products g A and e C are double, f B is a single-precision
// product, and their sum is rounded to float once.

#include "sampling/light_table.h"
#include "simd/lane_vector.h"
#include "simd/lanes.h"

namespace {

template <typename L>
LANE_INLINE void LightPoint(const LightTable& lights, typename L::Double triangleDraw,
                            typename L::Double fDraw, typename L::Double eDraw,
                            LaneVector<typename L::Float>& point,
                            LaneVector<typename L::Float>& normal) {
    using F = typename L::Float;
    using D = typename L::Double;
    // By area: the first triangle when the scaled draw lies below its area,
    // else the second (which also serves should rounding carry the draw past
    // the total). A coin toss, so a blend rather than a branch.
    const D a = triangleDraw * static_cast<double>(lights.totalArea);
    const auto second = !(a < static_cast<double>(lights.entries[0].area));
    // Barycentric weights; beyond the diagonal of the unit square they fold
    // back into the triangle, which keeps the point uniform over it.
    F f = ToFloat(fDraw);
    D e = eDraw;
    const auto fold = ToDouble(f) + e > 1.0;
    f = Blend(fold, 1.0f - f, f);
    e = Blend(fold, D(1.0) - e, e);
    const D g = (D(1.0) - ToDouble(f)) - e;
    const ObjectDesc& first = *lights.entries[0].triangle;
    const ObjectDesc& other = *lights.entries[1].triangle;
    auto axis = [&](float A0, float A1, float B0, float B1, float C0, float C1) {
        const D A = Blend(second, D(static_cast<double>(A1)), D(static_cast<double>(A0)));
        const F B = Blend(second, F(B1), F(B0));
        const D C = Blend(second, D(static_cast<double>(C1)), D(static_cast<double>(C0)));
        const F fB = f * B;
        return ToFloat((g * A + ToDouble(fB)) + e * C);
    };
    point = {axis(first.vertex0.x, other.vertex0.x, first.vertex1.x, other.vertex1.x,
                  first.vertex2.x, other.vertex2.x),
             axis(first.vertex0.y, other.vertex0.y, first.vertex1.y, other.vertex1.y,
                  first.vertex2.y, other.vertex2.y),
             axis(first.vertex0.z, other.vertex0.z, first.vertex1.z, other.vertex1.z,
                  first.vertex2.z, other.vertex2.z)};
    const Vector3& n0 = lights.entries[0].normal;
    const Vector3& n1 = lights.entries[1].normal;
    normal = {Blend(second, F(n1.x), F(n0.x)), Blend(second, F(n1.y), F(n0.y)),
              Blend(second, F(n1.z), F(n0.z))};
}

}  // namespace
