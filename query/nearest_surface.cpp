#include "query/nearest_surface.h"

#include <cassert>

#include "query/packed_query.h"

float NearestSurface(const SceneLists& scene, const Vector4& origin, const Vector4& direction,
                     HitRecord& record) {
    assert(UnitLength(direction) && "a ray's direction is of unit length");
    const ObjectList* const lists[4] = {scene.glassSphereList, scene.mirrorSphereList,
                                        scene.roomList, scene.tallBlockList};
    record.primitive = nullptr;
    // The four lists in search order, asked as one: the result is that of
    // asking each from the distance the one before returned, where only a
    // strictly nearer hit replaces the record, so the spheres win ties with
    // the room and the room wins ties with the block.
    return NearestHitPacked(lists, 4, FAR_DISTANCE, record, origin, direction);
}
