#include "render/trace_tile.h"

#include "render/render_context.h"
#include "scene/scene_lists.h"
#include "transport/trace_radiance.h"

void TraceTile(const TileJob& job, RandomStream& random) {
    const RenderContext& context = renderContext;
    const SceneLists scene = {context.glassSphereList, context.mirrorSphereList, context.roomList,
                              context.tallBlockList};
    // GenerateRay fills x, y, z only: the ray's w stay a point's 1 and a direction's 0.
    Vector4 origin = {0.0f, 0.0f, 0.0f, 1.0f};
    Vector4 direction = {0.0f, 0.0f, 0.0f, 0.0f};
    WalkTile(job, renderContext.accumulation, [&](float u, float v) {
        origin.w = 1.0f;
        direction.w = 0.0f;
        context.camera.GenerateRay(origin, direction, u, v, random);
        Vector3 colour = {0.0f, 0.0f, 0.0f};
        TraceRadiance(colour, origin, direction, 0, 0, scene, context.lights, random);
        return colour;
    });
}

int32_t WorkerThreadProc(WorkerPool* pool) {
    RandomStream random(*renderContext.generator);
    return RunWorker(pool, [&random](const TileJob& job) { TraceTile(job, random); });
}
