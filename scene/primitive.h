#pragma once

// Runtime primitives, told apart by their type tag alone.

#include <cmath>

#include "scene/object_desc.h"

struct Primitive {
    int32_t type;  // PrimitiveType
    Material material;
};

struct Sphere : Primitive {
    Vector4 centre;       // w = 1
    float radiusSquared;  // squared once, when the sphere is built
};

struct Triangle : Primitive {
    Vector4 vertex0, vertex1, vertex2;  // record order, w = 1
    Vector4 normal;  // normalised (C - A) x (B - A), w = 0; the only side that can be hit
};

// What a nearest-hit query reports; normal and point mean something only
// while primitive is set.
struct HitRecord {
    Vector4 normal;
    Vector4 point;
    const Primitive* primitive;
};

inline constexpr float MISS_DISTANCE = -100000.0f;  // a primitive test's miss
inline constexpr float FAR_DISTANCE = 100000.0f;    // where every nearest-surface search starts

// The distance part of IntersectSphere, on its own for queries that need the
// normal of the winner only. The direction is unit length, so the quadratic
// needs no division by d . d.
inline float SphereDistance(const Sphere& sphere, const Vector4& origin, const Vector4& direction) {
    const Vector4 toOrigin = Direction(origin - sphere.centre);
    const float b = Dot3(toOrigin, direction);
    const float disc = b * b - Dot3(toOrigin, toOrigin) + sphere.radiusSquared;
    if (disc < 0.0f) return MISS_DISTANCE;  // exactly 0 is a grazing hit
    const float s = std::sqrt(disc);
    const float tNear = -b - s;
    if (tNear >= 0.0f) return tNear;
    // The near root is behind the origin: from inside, the far side is hit.
    const float tFar = s - b;
    return tFar < 0.0f ? MISS_DISTANCE : tFar;  // below 0 the whole sphere lies behind the ray
}

// The normal part of IntersectSphere: from the centre out through the hit
// point, also for a hit from inside.
inline Vector4 SphereNormal(const Sphere& sphere, const Vector4& point) {
    return Normalize3(Direction(point - sphere.centre));
}

// The edge part of IntersectTriangle, on its own for queries that already
// know the distance: whether hit, the point o + t d on the triangle's plane,
// lies on the inner side of every edge. A point on an edge or a vertex
// (exactly 0) belongs to the triangle.
inline bool InsideTriangle(const Triangle& triangle, const Vector4& hit) {
    const Vector4* edges[3][2] = {{&triangle.vertex0, &triangle.vertex1},
                                  {&triangle.vertex1, &triangle.vertex2},
                                  {&triangle.vertex2, &triangle.vertex0}};
    for (const auto& edge : edges) {
        const Vector4& p = *edge[0];
        const Vector4& q = *edge[1];
        const Vector4 along = Direction(q - p);
        const Vector4 toHit = Direction(hit - p);
        if (Dot3(Cross3(along, toHit), triangle.normal) > 0.0f) return false;
    }
    return true;
}

// Two-sided: a ray from inside meets the far side, the normal points outward.
float IntersectSphere(const Sphere& sphere, const Vector4& origin, const Vector4& direction,
                      Vector4& normal, Vector4& point);

// One-sided: only a ray travelling against the normal can hit.
float IntersectTriangle(const Triangle& triangle, const Vector4& origin, const Vector4& direction,
                        Vector4& normal, Vector4& point);
