#pragma once

// The four object lists of the scene, asked in the one order that settles
// ties between them: a sphere wins over the room, the room over the block
// (NearestSurface, in query/).

#include "scene/object_list.h"

struct SceneLists {
    const ObjectList* glassSphereList;
    const ObjectList* mirrorSphereList;
    const ObjectList* roomList;
    const ObjectList* tallBlockList;
};
