#pragma once

// The scene description record: one layout of 22 32-bit fields for both kinds
// of object; the fields a kind does not use hold 0.

#include <cstdint>

#include "math/vector.h"

enum PrimitiveType : int32_t {
    SPHERE = 0,
    TRIANGLE = 1,
};

// The four weights add up to 1; an emit weight of exactly 1.0 marks a light.
struct Material {
    Vector3 colour;  // reflectance, or emitted radiance for a light
    float reserved;  // 0 everywhere, read by nothing
    float reflect;
    float refract;
    float diffuse;
    float emit;
};

struct ObjectDesc {
    int32_t type;  // PrimitiveType
    Material material;
    Vector3 vertex0, vertex1, vertex2;  // triangle
    Vector3 centre;                     // sphere
    float radius;                       // sphere
};

static_assert(sizeof(ObjectDesc) == 22 * 4, "a record is 22 consecutive 32-bit fields");
