#include "scene/scene_lists.h"

namespace {

// Kept out of the fast path's way: its loop of calls would otherwise make
// every query save and restore registers it never uses.
__attribute__((noinline)) float NearestSurfaceReference(const ObjectList* const* lists,
                                                        const Vector4& origin,
                                                        const Vector4& direction,
                                                        HitRecord& record) {
    float distance = FAR_DISTANCE;
    for (int i = 0; i < 4; ++i)
        distance = lists[i]->NearestHitReference(distance, record, origin, direction);
    return distance;
}

}  // namespace

float NearestSurface(const SceneLists& scene, const Vector4& origin, const Vector4& direction,
                     HitRecord& record) {
    const ObjectList* const lists[4] = {scene.glassSphereList, scene.mirrorSphereList,
                                        scene.roomList, scene.tallBlockList};
    record.primitive = nullptr;
    if (scene.referenceQueries) return NearestSurfaceReference(lists, origin, direction, record);
    // The four lists in search order, asked as one: the result is that of
    // asking each from the distance the one before returned, where only a
    // strictly nearer hit replaces the record, so the spheres win ties with
    // the room and the room wins ties with the block.
    return NearestHitPacked(lists, 4, FAR_DISTANCE, record, origin, direction);
}
