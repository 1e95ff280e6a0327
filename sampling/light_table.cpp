#include "sampling/light_table.h"

#include <cmath>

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

// Precision: the triangle choice runs in double. The second draw is rounded
// to float (f) and the third kept in double (e), so g = 1 - f - e is double;
// on each axis the products g A and e C are double, f B is a single-precision
// product, and their sum is rounded to float once.
void SampleLightPoint(Vector4& point, Vector3& normal, const LightTable& lights,
                      RandomStream& random) {
    // Choose a triangle by area. Should rounding ever carry the walk past the
    // last entry, the last entry serves, so a point and a normal are always
    // written.
    double a = random.NextUnit() * static_cast<double>(lights.totalArea);
    const LightEntry* chosen = &lights.entries[1];
    for (const LightEntry& entry : lights.entries) {
        if (a < entry.area) {
            chosen = &entry;
            break;
        }
        a -= entry.area;
    }

    // Barycentric weights; beyond the diagonal of the unit square they fold
    // back into the triangle, which keeps the point uniform over it.
    float f = static_cast<float>(random.NextUnit());
    double e = random.NextUnit();
    if (f + e > 1.0) {
        f = 1.0f - f;
        e = 1.0 - e;
    }
    const double g = 1.0 - f - e;

    const Vector3& A = chosen->triangle->vertex0;
    const Vector3& B = chosen->triangle->vertex1;
    const Vector3& C = chosen->triangle->vertex2;
    const float fBx = f * B.x;
    const float fBy = f * B.y;
    const float fBz = f * B.z;
    point.x = static_cast<float>(g * A.x + fBx + e * C.x);
    point.y = static_cast<float>(g * A.y + fBy + e * C.y);
    point.z = static_cast<float>(g * A.z + fBz + e * C.z);
    point.w = 1.0f;
    normal = chosen->normal;
}
