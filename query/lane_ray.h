#pragma once

// W rays side by side, one per lane, as the primitive tests take them: the
// origin and direction as vectors of lanes (simd/lane_vector.h), a ray or a
// point spread over the lanes, and the point at a distance along each ray.
// Lanes<1> makes them plain floats.
//
// Internal linkage, as in simd/lanes.h: the files compiled for AVX2 and
// AVX-512 include this too.

#include "math/vector.h"
#include "simd/lane_vector.h"
#include "simd/lanes.h"

namespace {

template <class L>
struct LaneRay {
    LaneVector<L> origin, direction;
};

// x, y and z of v in every lane.
template <class L>
LANE_INLINE LaneVector<L> Broadcast(const Vector4& v) {
    return {v.x, v.y, v.z};
}

// x, y and z of three floats in every lane.
template <class L>
LANE_INLINE LaneVector<L> Broadcast(const float (&xyz)[3]) {
    return {xyz[0], xyz[1], xyz[2]};
}

// One lane's x, y and z as a Vector4, with w.
LANE_INLINE Vector4 Vector4Of(const LaneVector<Lanes<1>>& v, float w) {
    return {v.x, v.y, v.z, w};
}

template <class L>
LANE_INLINE LaneRay<L> Broadcast(const Vector4& origin, const Vector4& direction) {
    return {Broadcast<L>(origin), Broadcast<L>(direction)};
}

// o + t d, as a ray's point at distance t is formed.
template <class L>
LANE_INLINE LaneVector<L> PointAlong(const LaneRay<L>& ray, typename L::Float t) {
    return ray.origin + t * ray.direction;
}

}  // namespace
