#pragma once

// Runtime primitives, told apart by their type tag alone. Their tests,
// IntersectSphere and IntersectTriangle, are in query/.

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
