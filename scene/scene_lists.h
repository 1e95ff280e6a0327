#pragma once

// The four object lists of the scene, asked in the one order that settles
// ties between them: a sphere wins over the room, the room over the block.

#include "scene/object_list.h"

struct SceneLists {
    const ObjectList* glassSphereList;
    const ObjectList* mirrorSphereList;
    const ObjectList* roomList;
    const ObjectList* tallBlockList;
    // Ask every list with the one-primitive-at-a-time reference query instead
    // of the packed fast path: slow, and bit for bit the same answers, so a
    // test can hold whole samples traced with the fast path against it.
    bool referenceQueries = false;
};

// Clears record.primitive and answers exactly as asking the four lists in
// search order would, each from the distance the one before returned,
// starting at FAR_DISTANCE; the fast path asks them together. A null
// primitive afterwards means the ray meets nothing.
float NearestSurface(const SceneLists& scene, const Vector4& origin, const Vector4& direction,
                     HitRecord& record);
