#pragma once

// The sphere test, written once over the lane type: IntersectSphere is its
// one-lane form; the packed query puts two spheres side by side in the
// lanes, the packet query one sphere against many rays. Each lane does
// IntersectSphere's operations in its order (plain products and sums, a
// correctly rounded square root, ordered comparisons), so every lane's
// distance is bit for bit the one-lane answer.

#include "query/lane_vector.h"
#include "scene/primitive.h"

namespace {

// The distance along each lane's ray to its sphere: the near root when it
// lies at or after the origin, else the far root (from inside, the far side
// is hit), and MISS_DISTANCE where the ray misses or the whole sphere lies
// behind it. A NaN anywhere gives NaN, as the one-lane test does; no
// acceptance takes it. The direction is unit length, so the quadratic needs
// no division by d . d.
template <class L>
inline typename L::Float SphereDistance(const LaneVector<L>& centre,
                                        typename L::Float radiusSquared, const LaneRay<L>& ray) {
    using Float = typename L::Float;
    const LaneVector<L> toOrigin = ray.origin - centre;
    const Float b = Dot3(toOrigin, ray.direction);
    const Float disc = b * b - Dot3(toOrigin, toOrigin) + radiusSquared;
    const typename L::Mask missed = disc < 0.0f;  // exactly 0 is a grazing hit
    if (All(missed)) return MISS_DISTANCE;
    const Float s = Sqrt(disc);
    const Float tNear = -b - s;
    const Float tFar = s - b;
    const Float t = Select(tNear >= 0.0f, tNear, Select(tFar < 0.0f, MISS_DISTANCE, tFar));
    return Select(missed, MISS_DISTANCE, t);
}

// The sphere's normal at a point: from the centre out through it, also for a
// hit from inside.
template <class L>
inline LaneVector<L> SphereNormal(const LaneVector<L>& centre, const LaneVector<L>& point) {
    return Normalize3(point - centre);
}

// The one-lane normal as a hit record holds it, w = 0.
inline Vector4 SphereNormal(const Sphere& sphere, const Vector4& point) {
    using One = Lanes<1>;
    return Vector4Of(SphereNormal(Broadcast<One>(sphere.centre), Broadcast<One>(point)), 0.0f);
}

}  // namespace

// Two-sided: a ray from inside meets the far side, the normal points outward.
float IntersectSphere(const Sphere& sphere, const Vector4& origin, const Vector4& direction,
                      Vector4& normal, Vector4& point);
