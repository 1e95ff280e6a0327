#include "query/intersect_sphere.h"

// The test writes its outputs only on a hit; after a miss the caller ignores
// them.
float IntersectSphere(const Sphere& sphere, const Vector4& origin, const Vector4& direction,
                      Vector4& normal, Vector4& point) {
    using One = Lanes<1>;
    const float t = SphereDistance(Broadcast<One>(sphere.centre), sphere.radiusSquared,
                                   Broadcast<One>(origin, direction));
    // Below 0 the whole sphere lies behind the ray; NaN stays NaN.
    if (t < 0.0f) return MISS_DISTANCE;
    point = origin + t * direction;
    normal = SphereNormal(sphere, point);
    return t;
}
