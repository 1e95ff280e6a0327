#pragma once

// The lamp: two triangles of the room table, sampled uniformly by area.

#include "math/vector.h"
#include "sampling/random_stream.h"
#include "scene/object_desc.h"

struct LightEntry {
    const ObjectDesc* triangle;  // read straight from the room table
    Vector3 normal;              // where the lamp shines: down
    float area;
};

struct LightTable {
    LightEntry entries[2];
    float totalArea;

    // Entries 0 and 1 are records 0 and 1 of the given room table.
    void Build(const ObjectDesc* roomTable);
};

// A point on the lamp (w = 1), uniform over its area, and the lamp's normal;
// both are written on every call. Three draws: the triangle, then the
// weights of vertex1 and vertex2.
void SampleLightPoint(Vector4& point, Vector3& normal, const LightTable& lights,
                      RandomStream& random);
