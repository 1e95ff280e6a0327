// ObjectList's queries. The list and its packed form are built in scene/;
// the searches over them live here, with the other nearest-surface queries,
// so that scene/ holds data alone and nothing in it needs what is above it.

#include <cassert>

#include "query/intersect_sphere.h"
#include "query/intersect_triangle.h"
#include "query/packed_query.h"
#include "scene/object_list.h"

float ObjectList::NearestHit(float maxDistance, HitRecord& record, const Vector4& origin,
                             const Vector4& direction) const {
    assert(UnitLength(direction) && "a ray's direction is of unit length");
    const ObjectList* self = this;
    return NearestHitPacked(&self, 1, maxDistance, record, origin, direction);
}

float ObjectList::NearestHitReference(float maxDistance, HitRecord& record, const Vector4& origin,
                                      const Vector4& direction) const {
    float best = maxDistance;
    for (int32_t i = 0; i < length; ++i) {
        const Primitive* p = primitives[i];
        if (p == nullptr) continue;
        Vector4 normal, point;
        float t;
        switch (p->type) {
            case SPHERE:
                t = IntersectSphere(*static_cast<const Sphere*>(p), origin, direction, normal,
                                    point);
                break;
            case TRIANGLE:
                t = IntersectTriangle(*static_cast<const Triangle*>(p), origin, direction, normal,
                                      point);
                break;
            default:
                continue;
        }
        // MISS_DISTANCE and NaN fail t >= 0; a later primitive must be strictly
        // nearer, so of equal distances the first slot wins.
        if (t >= 0.0f && t < best) {
            best = t;
            record.normal = normal;
            record.point = point;
            record.primitive = p;
        }
    }
    return best;
}
