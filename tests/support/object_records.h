#pragma once

// Scene records and primitives for the tests that build lists of their own.

#include <array>

#include "scene/object_list.h"

namespace {

// A diffuse triangle's record with corners a, b, c in record order.
inline ObjectDesc TriangleRecord(Vector3 a, Vector3 b, Vector3 c) {
    ObjectDesc r{};
    r.type = TRIANGLE;
    r.material.diffuse = 1.0f;
    r.vertex0 = a;
    r.vertex1 = b;
    r.vertex2 = c;
    return r;
}

// A triangle facing +z at z = 0, a record of unknown kind (7), and a sphere
// of radius 10 at (100, 100, -50) behind the triangle.
inline std::array<ObjectDesc, 3> TriangleUnknownSphere() {
    std::array<ObjectDesc, 3> table = {TriangleRecord({0, 0, 0}, {0, 1024, 0}, {1024, 0, 0}),
                                       ObjectDesc{}, ObjectDesc{}};
    table[1].type = 7;
    table[2].type = SPHERE;
    table[2].centre = {100, 100, -50};
    table[2].radius = 10;
    return table;
}

inline const Triangle& TriangleAt(const ObjectList& list, int i) {
    return *static_cast<const Triangle*>(list.primitives[i]);
}

}  // namespace
