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

// The chosen triangle's corners, A and C in double and B in float as the
// point's products take them, and the lamp's normal.
template <typename L>
struct Corner {
    typename L::Double x, y, z;
};

template <typename L>
struct LampTriangle {
    Corner<L> A, C;
    LaneVector<L> B;
    Vec3<L> normal;
};

template <typename M, typename L>
LANE_INLINE Corner<L> Blend(const M& m, const Corner<L>& a, const Corner<L>& b) {
    return {Blend(m, a.x, b.x), Blend(m, a.y, b.y), Blend(m, a.z, b.z)};
}

template <typename L>
LANE_INLINE LampTriangle<L> Corners(const LightEntry& entry) {
    using D = typename L::Double;
    using F = typename L::Float;
    auto wide = [](const Vector3& v) {
        return Corner<L>{D(static_cast<double>(v.x)), D(static_cast<double>(v.y)),
                         D(static_cast<double>(v.z))};
    };
    const ObjectDesc& t = *entry.triangle;
    return {wide(t.vertex0), wide(t.vertex2),
            LaneVector<L>{F(t.vertex1.x), F(t.vertex1.y), F(t.vertex1.z)},
            Vec3<L>{F(entry.normal.x), F(entry.normal.y), F(entry.normal.z)}};
}

// Both triangles as the lanes take them, made once for many calls, where
// nothing the lanes store can change them.
template <typename L>
struct Lamp {
    LampTriangle<L> triangle[2];
    float firstArea, totalArea;
};

template <typename L>
LANE_INLINE Lamp<L> LampOf(const LightTable& lights) {
    return {{Corners<L>(lights.entries[0]), Corners<L>(lights.entries[1])},
            lights.entries[0].area,
            lights.totalArea};
}

// The second triangle where the mask holds. A coin toss, so no branch: one
// lane takes the entry by index, many blend the two.
template <typename L>
LANE_INLINE LampTriangle<L> ChosenTriangle(const LightTable& lights, bool second) {
    return Corners<L>(lights.entries[second ? 1 : 0]);
}
template <typename L>
LANE_INLINE LampTriangle<L> ChosenTriangle(const Lamp<L>& lamp, typename L::Mask second) {
    const LampTriangle<L>& one = lamp.triangle[0];
    const LampTriangle<L>& two = lamp.triangle[1];
    return {Blend(second, two.A, one.A), Blend(second, two.C, one.C), Blend(second, two.B, one.B),
            Blend(second, two.normal, one.normal)};
}

LANE_INLINE float FirstArea(const LightTable& lights) {
    return lights.entries[0].area;
}
LANE_INLINE float TotalArea(const LightTable& lights) {
    return lights.totalArea;
}
template <typename L>
LANE_INLINE float FirstArea(const Lamp<L>& lamp) {
    return lamp.firstArea;
}
template <typename L>
LANE_INLINE float TotalArea(const Lamp<L>& lamp) {
    return lamp.totalArea;
}

// lamp is the LightTable itself or, for many lanes, its Lamp.
template <typename L, typename LampTable>
LANE_INLINE void LightPoint(const LampTable& lamp, typename L::Double triangleDraw,
                            typename L::Double fDraw, typename L::Double eDraw, Vec<L>& point,
                            Vec3<L>& normal) {
    using F = typename L::Float;
    using D = typename L::Double;
    // By area: the first triangle when the scaled draw lies below its area,
    // else the second (which also serves should rounding carry the draw past
    // the total).
    const D a = triangleDraw * static_cast<double>(TotalArea(lamp));
    const LampTriangle<L> t = ChosenTriangle<L>(lamp, !(a < static_cast<double>(FirstArea(lamp))));
    // Barycentric weights; beyond the diagonal of the unit square they fold
    // back into the triangle, which keeps the point uniform over it.
    F f = ToFloat(fDraw);
    D e = eDraw;
    const auto fold = ToDouble(f) + e > 1.0;
    f = Blend(fold, 1.0f - f, f);
    e = Blend(fold, D(1.0) - e, e);
    const D g = (D(1.0) - ToDouble(f)) - e;
    auto axis = [&](D A, F B, D C) { return ToFloat((g * A + ToDouble(f * B)) + e * C); };
    point = Make3<Vec<L>>(axis(t.A.x, t.B.x, t.C.x), axis(t.A.y, t.B.y, t.C.y),
                          axis(t.A.z, t.B.z, t.C.z));
    normal = t.normal;
}

}  // namespace
