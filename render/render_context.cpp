#include "render/render_context.h"

#include "render/trace_tile.h"
#include "scene/scene_tables.h"

RenderContext renderContext;

namespace {

void BuildList(ObjectList*& member, const ObjectDesc* table, int32_t length) {
    // Stored while still empty, then filled in place.
    member = new ObjectList;
    member->Build(table, length);
}

void FreeList(ObjectList*& member) {
    if (member == nullptr) return;
    member->Clear();
    delete member;
    member = nullptr;
}

// Red full, green across, blue down: what the preview shows before the first pass.
void PaintStartPattern(RenderContext& context) {
    for (int32_t y = 0; y < IMAGE_HEIGHT; ++y) {
        for (int32_t x = 0; x < IMAGE_WIDTH; ++x) {
            uint8_t* pixel = context.preview[y * IMAGE_WIDTH + x];
            pixel[0] = 255;
            pixel[1] = static_cast<uint8_t>(x / 2);
            pixel[2] = static_cast<uint8_t>(y / 2);
            float* cell = context.accumulation[y * IMAGE_WIDTH + x];
            cell[0] = 0.0f;
            cell[1] = 0.0f;
            cell[2] = 0.0f;
        }
    }
}

}  // namespace

int32_t StartupRenderer(int32_t workerCount, RandomMode mode) {
    RenderContext& context = renderContext;
    // No workers would leave every pass waiting for ever.
    if (workerCount < 1 || workerCount > MAX_WORKER_COUNT) return -1;

    context.camera = StartupCamera();  // the start-up parameters, basis derived

    context.generator = new MersenneTwister;  // never seeded until the next line
    context.generator->Seed(0);
    context.seed = 0;
    context.randomMode = mode;

    BuildList(context.roomList, RoomTable, ROOM_TABLE_LENGTH);
    BuildList(context.tallBlockList, TallBlockTable, TALL_BLOCK_TABLE_LENGTH);
    BuildList(context.glassSphereList, GlassSphereTable, GLASS_SPHERE_TABLE_LENGTH);
    BuildList(context.mirrorSphereList, MirrorSphereTable, MIRROR_SPHERE_TABLE_LENGTH);

    context.lights.Build(RoomTable);
    context.passCount = 0.0f;

    PaintStartPattern(context);

    context.pool = CreateRenderPool(WorkerThreadProc, workerCount);
    return context.pool != nullptr ? 0 : -1;
}

void SeedRenderer(uint32_t seed) {
    renderContext.generator->Seed(seed);
    renderContext.seed = seed;
}

WorkerPool* CreateRenderPool(WorkerRoutine routine, int32_t workerCount) {
    if (CutsIntoSmallTiles(workerCount))
        return WorkerPool::Create(routine, workerCount, SMALL_TILE_COUNT, POOL_SIGNALLED);
    return WorkerPool::Create(routine, workerCount, SLOT_COUNT, POOL_POLLS);
}

void ShutdownRenderer() {
    RenderContext& context = renderContext;

    // The workers go first: nothing may be tracing while the scene is freed.
    if (context.pool != nullptr) {
        context.pool->Destroy();
        delete context.pool;
        context.pool = nullptr;
    }

    FreeList(context.mirrorSphereList);
    FreeList(context.glassSphereList);
    FreeList(context.tallBlockList);
    FreeList(context.roomList);

    delete context.generator;
    context.generator = nullptr;
}
