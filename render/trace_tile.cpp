#include "render/trace_tile.h"

#include <memory>

#include "render/render_context.h"
#include "scene/scene_lists.h"
#include "transport/packet_tracer.h"
#include "transport/trace_radiance.h"

void TraceTile(const TileJob& job, RandomStream& random) {
    const RenderContext& context = renderContext;
    const SceneLists scene = ContextScene(context);
    // GenerateRay fills x, y, z only: the ray's w stay a point's 1 and a direction's 0.
    Vector4 origin = {0.0f, 0.0f, 0.0f, 1.0f};
    Vector4 direction = {0.0f, 0.0f, 0.0f, 0.0f};
    const PixelStreamKey key = ContextPixelKey();
    WalkTile(
        job, renderContext.accumulation,
        [&](float u, float v) {
            origin.w = 1.0f;
            direction.w = 0.0f;
            context.camera.GenerateRay(origin, direction, u, v, random);
            Vector3 colour = {0.0f, 0.0f, 0.0f};
            TraceRadiance(colour, origin, direction, 0, 0, scene, context.lights, random);
            return colour;
        },
        [&](int32_t x, int32_t y) {
            if (random.PerPixel()) random.StartSample(key.pass, y * IMAGE_WIDTH + x);
        });
}

PixelStreamKey ContextPixelKey() {
    // The counter counts the passes begun; this one's number from 0.
    return {renderContext.seed, static_cast<uint32_t>(renderContext.passCount) - 1u};
}

namespace {

// Whether a cache line can be fetched to be written: on x86 by the
// instruction for it (this file is compiled with it where the build has the
// x86 forms), where the processor reports it; on 64-bit ARM always; elsewhere
// the cells are not fetched ahead.
bool CanFetchToWrite() {
#if KIRUNE_X86_SIMD
    __builtin_cpu_init();
    return __builtin_cpu_supports("prfchw");
#elif defined(__aarch64__)
    return true;
#else
    return false;
#endif
}

const bool fetchToWrite = CanFetchToWrite();

}  // namespace

void TraceTileInPackets(const TileJob& job, PacketTracer& tracer) {
    assert(EmptyOrInsideTheImage(job));
    float(*accumulation)[4] = renderContext.accumulation;
    TracePixels(
        tracer, job.x0, job.x1, job.y0, job.y1, PIXEL_STEP,
        [accumulation](const EndedSample& lane, int32_t, const Vector3& colour) {
            float* cell = accumulation[lane.y * IMAGE_WIDTH + lane.x];
            cell[0] += colour.x;
            cell[1] += colour.y;
            cell[2] += colour.z;
        },
        // The dialog's thread read every cell at the end of the last pass, so
        // a cell's line is another core's until this one asks for it. Asked
        // for as its sample starts, it is this core's, to be written, by the
        // time the sample ends some rounds later; the add would otherwise
        // wait for it each time (a tenth of a quadrant's time).
        [accumulation](int32_t x, int32_t y) {
            if (fetchToWrite) __builtin_prefetch(accumulation[y * IMAGE_WIDTH + x], 1);
        });
}

int32_t ContextTracerLanes(PoolSize pool) {
    return PoolLanes(ChosenSimdPath(), pool);
}

std::unique_ptr<PacketTracer> MakeContextTracer(LaneStreams& streams, PoolSize pool) {
    const RenderContext& context = renderContext;
    const SceneLists scene = ContextScene(context);
    if (!PacketTracerTakes(scene)) return nullptr;
    return std::make_unique<PacketTracer>(scene, context.lights, context.camera, streams,
                                          ChosenSimdPath(), pool);
}

std::unique_ptr<PacketTracer> MakeContextTracer(PoolSize pool) {
    const RenderContext& context = renderContext;
    const SceneLists scene = ContextScene(context);
    if (!PacketTracerTakes(scene)) return nullptr;
    std::unique_ptr<PacketTracer> tracer = std::make_unique<PacketTracer>(
        scene, context.lights, context.camera, ChosenSimdPath(), pool);
    tracer->rowLength = IMAGE_WIDTH;
    return tracer;
}

namespace {

// Per-pixel streams: no word is shared, so even one worker traces in
// packets, and its pictures are those of any other number of workers.
int32_t PixelWorker(WorkerPool* pool) {
    const PoolSize size = CutsIntoSmallTiles(pool->threadCount) ? POOL_SMALL : POOL_LARGE;
    const std::unique_ptr<PacketTracer> tracer = MakeContextTracer(size);
    if (tracer == nullptr) {
        return RunWorker(pool, [](const TileJob& job) {
            RandomStream random(renderContext.seed);
            TraceTile(job, random);
        });
    }
    return RunWorker(pool, [&tracer](const TileJob& job) {
        tracer->pixelKey = ContextPixelKey();
        TraceTileInPackets(job, *tracer);
    });
}

}  // namespace

int32_t WorkerThreadProc(WorkerPool* pool) {
    if (renderContext.randomMode == RANDOM_PIXEL) return PixelWorker(pool);
    if (pool->threadCount == 1) {
        // One worker draws the generator's words in one fixed order, and its
        // pictures are kept bit for bit: the scalar estimator, a pixel at a time.
        RandomStream random(*renderContext.generator);
        renderContext.soleWorkerStream.store(&random, std::memory_order_release);
        const int32_t result =
            RunWorker(pool, [&random](const TileJob& job) { TraceTile(job, random); });
        renderContext.soleWorkerStream.store(nullptr, std::memory_order_release);
        return result;
    }
    // With more, which words go to which pixel already depends on the
    // threads: the packet form, the worker's lanes and streams made once here,
    // as many lanes as the pool's tiles keep busy.
    const PoolSize size = CutsIntoSmallTiles(pool->threadCount) ? POOL_SMALL : POOL_LARGE;
    LaneStreams streams(*renderContext.generator, ContextTracerLanes(size));
    const std::unique_ptr<PacketTracer> tracer = MakeContextTracer(streams, size);
    if (tracer == nullptr) {
        RandomStream random(*renderContext.generator);
        return RunWorker(pool, [&random](const TileJob& job) { TraceTile(job, random); });
    }
    return RunWorker(pool, [&tracer](const TileJob& job) { TraceTileInPackets(job, *tracer); });
}
