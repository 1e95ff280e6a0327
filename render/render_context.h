#pragma once

// The renderer's whole state, one process-wide context in static storage.
// Everything in it is zero until StartupRenderer runs: null pointers, zero
// counters, zero buffers.

#include <atomic>
#include <cstdint>

#include "render/image_size.h"
#include "render/snapshot.h"
#include "render/tile_job.h"
#include "render/worker_pool.h"
#include "sampling/camera.h"
#include "sampling/light_table.h"
#include "sampling/mersenne_twister.h"
#include "sampling/random_stream.h"
#include "scene/object_list.h"
#include "scene/scene_lists.h"

inline constexpr int32_t TILE_COUNT = 4;    // the four quadrants of a pass
inline constexpr int32_t WORKER_COUNT = 2;  // what the window runs unless asked otherwise
inline constexpr int32_t MAX_WORKER_COUNT = 64;
inline constexpr int32_t SLOT_COUNT = 16;
inline constexpr int32_t SNAPSHOT_NAME_LENGTH = 16;  // "16777216.bmp" and its terminator fit

// With more than two workers four quadrants would leave most of them idle,
// and the last quadrant would set the pace. Such a pass is cut into tiles of
// 32 x 32, 256 of them, all queued at once into a table that holds them, so
// a worker that is done takes what is left rather than wait.
inline constexpr int32_t SMALL_TILE_SIZE = 32;
inline constexpr int32_t SMALL_TILE_COLUMNS = IMAGE_WIDTH / SMALL_TILE_SIZE;
inline constexpr int32_t SMALL_TILE_COUNT = SMALL_TILE_COLUMNS * (IMAGE_HEIGHT / SMALL_TILE_SIZE);

inline bool CutsIntoSmallTiles(int32_t workerCount) {
    return workerCount > WORKER_COUNT;
}

// Where the workers' words come from.
enum RandomMode : int32_t {
    // One generator that every worker draws from as it goes: with one
    // worker the words reach the pixels in one fixed order, with more in
    // whatever order the threads run.
    RANDOM_SHARED = 0,
    // Each sample its own stream, by the seed, the pass and the pixel
    // (sampling/philox.h): the same pictures whatever the workers.
    RANDOM_PIXEL = 1,
};

// Shared for the window's two workers and fewer, per pixel for more and
// for a worker on every hardware thread, however many that is.
inline RandomMode DefaultRandomMode(int32_t workerCount, bool everyThread) {
    return everyThread || workerCount > WORKER_COUNT ? RANDOM_PIXEL : RANDOM_SHARED;
}

struct RenderContext {
    MersenneTwister* generator;
    ObjectList* roomList;
    ObjectList* tallBlockList;
    ObjectList* glassSphereList;
    ObjectList* mirrorSphereList;
    Camera camera;
    LightTable lights;
    // Rows top to bottom, x fastest; r, g, b and a fourth float or byte that
    // nothing writes, so it stays 0.
    float accumulation[PIXEL_COUNT][4];  // sums of every sample so far
    float display[PIXEL_COUNT][4];       // the sums divided by the pass count
    uint8_t preview[PIXEL_COUNT][4];     // red, green, blue bytes shown and saved
    float passCount;                     // whole numbers, exact up to 2^24
    int32_t snapshotExponent;            // the next snapshot falls due at pass 2^snapshotExponent
    TileJob tileJobs[TILE_COUNT];
    TileJob smallTileJobs[SMALL_TILE_COUNT];  // in their place with more than two workers
    WorkerPool* pool;
    // How the snapshots fared, for a caller that reports them; the pass itself
    // goes on either way.
    int32_t failedSnapshotCount;
    char lastFailedSnapshot[SNAPSHOT_NAME_LENGTH];
    int lastFailedSnapshotError;  // errno of the failure, 0 when unknown
    // The stream of a pool's only worker while it runs, else null: a render
    // that is saved to go on later counts the words the stream reserved but
    // has not drawn as still to come. Read between passes only.
    std::atomic<const RandomStream*> soleWorkerStream;
    // BMP unless a tool asks for PNG; the window always writes BMP.
    SnapshotFormat snapshotFormat;
    // Set when the workers start; the seed of the per-pixel streams, like the
    // shared generator's, is changed between passes only.
    RandomMode randomMode;
    uint32_t seed;
};

extern RenderContext renderContext;

// The context's four lists, in the order the renderer asks them.
inline SceneLists ContextScene(const RenderContext& context) {
    return {context.glassSphereList, context.mirrorSphereList, context.roomList,
            context.tallBlockList};
}

// Builds the context: camera, generator, object lists, lights, buffers, and
// last the pool, so its threads start only once everything they read is
// complete. The window runs two workers; a caller may ask for 1 to
// MAX_WORKER_COUNT. Returns 0 with the workers running, or -1: for a count
// outside that range nothing is built at all; when the threads could not
// start the pool is left null, which RenderPass treats as "nothing can be
// traced". ShutdownRenderer is safe after either.
// The workers draw their words as mode says, from seed 0.
int32_t StartupRenderer(int32_t workerCount = WORKER_COUNT, RandomMode mode = RANDOM_SHARED);

// A new seed for both generators, between passes: the shared one starts its
// sequence again from it, and the per-pixel streams are keyed by it.
void SeedRenderer(uint32_t seed);

// The pool StartupRenderer makes, with routine in place of the renderer's
// worker: up to two workers polling a table of 16 slots; more, signalled,
// with a slot for every small tile. Null when a thread could not start.
WorkerPool* CreateRenderPool(WorkerRoutine routine, int32_t workerCount);

// Tears it down, pool first, then the lists in reverse order, then the
// generator. Null members are passed over; every pointer is null afterwards.
void ShutdownRenderer();
