#include "sampling/light_table.h"

#include <cmath>
#include <cstdint>
#include <cstring>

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

namespace {

// One of two values by a mask of the condition: the same bits as the
// conditional, without a branch (the compiler keeps a branch for the
// conditional operator here).
template <typename Real, typename Bits>
Real PickAs(bool condition, Real ifTrue, Real ifFalse) {
    static_assert(sizeof(Real) == sizeof(Bits));
    Bits t, f;
    std::memcpy(&t, &ifTrue, sizeof t);
    std::memcpy(&f, &ifFalse, sizeof f);
    const Bits mask = Bits{0} - static_cast<Bits>(condition);
    const Bits picked = (t & mask) | (f & ~mask);
    Real result;
    std::memcpy(&result, &picked, sizeof result);
    return result;
}
float Pick(bool condition, float ifTrue, float ifFalse) {
    return PickAs<float, uint32_t>(condition, ifTrue, ifFalse);
}
double Pick(bool condition, double ifTrue, double ifFalse) {
    return PickAs<double, uint64_t>(condition, ifTrue, ifFalse);
}

}  // namespace

// Precision: the triangle choice runs in double. The second draw is rounded
// to float (f) and the third kept in double (e), so g = 1 - f - e is double;
// on each axis the products g A and e C are double, f B is a single-precision
// product, and their sum is rounded to float once.
void SampleLightPoint(Vector4& point, Vector3& normal, const LightTable& lights,
                      RandomStream& random) {
    // Choose a triangle by area: the first when the scaled draw lies below
    // its area, else the second. Should rounding ever carry the scaled draw
    // past the second's share too, the second still serves, so a point and a
    // normal are always written. Both choices are a coin toss, so they are
    // taken as an index and a select rather than as branches the processor
    // would guess wrong half the time.
    const double a = random.NextUnit() * static_cast<double>(lights.totalArea);
    const LightEntry* chosen = &lights.entries[a < lights.entries[0].area ? 0 : 1];

    // Barycentric weights; beyond the diagonal of the unit square they fold
    // back into the triangle, which keeps the point uniform over it.
    float f = static_cast<float>(random.NextUnit());
    double e = random.NextUnit();
    const bool fold = f + e > 1.0;
    f = Pick(fold, 1.0f - f, f);
    e = Pick(fold, 1.0 - e, e);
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
