#pragma once

// The sphere test, written once over the lane type: IntersectSphere is its
// one-lane form; the packed query puts two spheres side by side in the
// lanes, the packet query one sphere against many rays. Each lane does
// IntersectSphere's operations in its order (plain products and sums, a
// correctly rounded square root, ordered comparisons), so every lane's
// distance is bit for bit the one-lane answer.

#include "query/lane_ray.h"
#include "scene/primitive.h"

namespace {

// The distance along each lane's ray to its sphere: the near root when it
// lies at or after the origin, else the far root (from inside, the far side
// is hit). Below 0 where the whole sphere lies behind the ray, and NaN where
// the ray passes it by (the root of a negative disc) or anything is NaN: no
// acceptance takes either, and IntersectSphere makes the first its
// MISS_DISTANCE. When every lane passes it by, that is MISS_DISTANCE too,
// without a root. The direction is unit length, so the quadratic needs no
// division by d . d.
template <class L>
inline typename L::Float SphereDistance(const LaneVector<L>& centre,
                                        typename L::Float radiusSquared, const LaneRay<L>& ray) {
    using Float = typename L::Float;
    const LaneVector<L> toOrigin = ray.origin - centre;
    const Float b = Dot3(toOrigin, ray.direction);
    const Float disc = b * b - Dot3(toOrigin, toOrigin) + radiusSquared;
    if (All(disc < 0.0f)) return MISS_DISTANCE;  // exactly 0 is a grazing hit
    const Float s = Sqrt(disc);
    const Float tNear = -b - s;
    return Select(tNear >= 0.0f, tNear, s - b);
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
