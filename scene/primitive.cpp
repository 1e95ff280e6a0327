#include "scene/primitive.h"

#include <cmath>

// Both tests write their outputs only on a hit; after a miss the caller
// ignores them.

float IntersectSphere(const Sphere& sphere, const Vector4& origin, const Vector4& direction,
                      Vector4& normal, Vector4& point) {
    const float t = SphereDistance(sphere, origin, direction);
    if (t == MISS_DISTANCE) return MISS_DISTANCE;
    point = origin + t * direction;
    normal = SphereNormal(sphere, point);
    return t;
}

float IntersectTriangle(const Triangle& triangle, const Vector4& origin, const Vector4& direction,
                        Vector4& normal, Vector4& point) {
    // Only a ray travelling against the normal can hit; a grazing one whose
    // cosine lies in [-0.00001, 0] misses too, and so does a degenerate
    // triangle, whose normal is zero.
    const float denom = Dot3(triangle.normal, direction);
    if (!(denom < -0.00001f)) return MISS_DISTANCE;
    const Vector4& a = triangle.vertex0;
    const Vector4 toPlane = Direction(a - origin);
    const float t = Dot3(toPlane, triangle.normal) / denom;
    if (t < 0.0f) return MISS_DISTANCE;  // t = 0 is a hit
    const Vector4 hit = origin + t * direction;
    if (!InsideTriangle(triangle, hit)) return MISS_DISTANCE;
    normal = triangle.normal;
    point = hit;
    return t;
}
