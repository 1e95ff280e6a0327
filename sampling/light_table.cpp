#include "sampling/light_table.h"

#include <cmath>
#include <cstdint>

#include "sampling/light_point.h"

void LightTable::Build(const ObjectDesc* roomTable) {
    for (int32_t i = 0; i < 2; ++i) {
        const ObjectDesc& record = roomTable[i];
        const Vector3& A = record.vertex0;
        const Vector3& B = record.vertex1;
        const Vector3& C = record.vertex2;
        LightEntry& entry = entries[i];
        entry.triangle = &record;
        // Set, not derived from the vertices: the lamp shines down.
        entry.normal = {0.0f, -1.0f, 0.0f};
        // The area of the triangle's shadow on the x-z plane, which is its
        // true area because the lamp is horizontal.
        entry.area = 0.5f * std::fabs((B.x - A.x) * (C.z - A.z) - (C.x - A.x) * (B.z - A.z));
    }
    totalArea = entries[0].area + entries[1].area;
}

// The point's rule is sampling/light_point.h, here with one lane.
void SampleLightPoint(Vector4& point, Vector3& normal, const LightTable& lights,
                      RandomStream& random) {
    const double triangleDraw = random.NextUnit();
    const double fDraw = random.NextUnit();
    const double eDraw = random.NextUnit();
    LightPoint<Lanes<1>>(lights, triangleDraw, fDraw, eDraw, point, normal);
    point.w = 1.0f;
}
