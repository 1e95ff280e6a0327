#pragma once

// The renderer's whole state, one process-wide context.

#include "sampling/camera.h"
#include "sampling/light_table.h"
#include "sampling/mersenne_twister.h"
#include "scene/object_list.h"

struct RenderContext {
    MersenneTwister* generator;
    ObjectList* roomList;
    ObjectList* tallBlockList;
    ObjectList* glassSphereList;
    ObjectList* mirrorSphereList;
    Camera camera;
    LightTable lights;
};

extern RenderContext renderContext;
