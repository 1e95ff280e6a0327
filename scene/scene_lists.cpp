#include "scene/scene_lists.h"

float NearestSurface(const SceneLists& scene, const Vector4& origin, const Vector4& direction,
                     HitRecord& record) {
    // Each list continues from the distance the one before returned, and only
    // a strictly nearer hit replaces the record: the spheres win ties with the
    // room, the room wins ties with the block.
    record.primitive = nullptr;
    float distance = scene.glassSphereList->NearestHit(FAR_DISTANCE, record, origin, direction);
    distance = scene.mirrorSphereList->NearestHit(distance, record, origin, direction);
    distance = scene.roomList->NearestHit(distance, record, origin, direction);
    return scene.tallBlockList->NearestHit(distance, record, origin, direction);
}
