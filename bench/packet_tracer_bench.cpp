// The packet form side by side with the one-ray form, one thread with the
// generator to itself: camera samples of the whole start-up picture traced a
// pool at a time (one iteration is one pass of 512 x 512 samples), and the
// packet query against NearestSurface on the same rays, on each packet path
// this processor has, with the shared generator's words and with per-pixel
// streams.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "query/nearest_surface.h"
#include "query/packet_query.h"
#include "sampling/camera.h"
#include "sampling/light_table.h"
#include "sampling/mersenne_twister.h"
#include "scene/object_list.h"
#include "scene/scene_tables.h"
#include "transport/packet_tracer.h"

namespace {

constexpr int IMAGE_SIZE = 512;
constexpr float PIXEL_STEP = 1.0f / IMAGE_SIZE;

// Lists() hands out pointers to this object's own members, so the scene must stay alive and in
// place for as long as anything uses the lists taken from it.
struct ProgramScene {
    ProgramScene() {
        room.Build(RoomTable, ROOM_TABLE_LENGTH);
        tallBlock.Build(TallBlockTable, TALL_BLOCK_TABLE_LENGTH);
        glassSphere.Build(GlassSphereTable, GLASS_SPHERE_TABLE_LENGTH);
        mirrorSphere.Build(MirrorSphereTable, MIRROR_SPHERE_TABLE_LENGTH);
        lights.Build(RoomTable);
    }
    SceneLists Lists() const { return {&glassSphere, &mirrorSphere, &room, &tallBlock}; }
    ObjectList room, tallBlock, glassSphere, mirrorSphere;
    LightTable lights;
};

// True tells the caller to return at once, before its timing loop; the registrations cover every
// listed path, so one the processor lacks is turned away here at run time.
bool Skip(benchmark::State& state, SimdPath path) {
    if (SimdPathAvailable(path)) return false;
    state.SkipWithError("this processor lacks the path");
    return true;
}

// One pass of the whole picture an iteration; beforePass(pass) is told of
// each first.
template <typename BeforePass>
void TracePasses(benchmark::State& state, PacketTracer& tracer, BeforePass beforePass) {
    float sum = 0.0f;
    uint32_t pass = 0;
    for (auto _ : state) {
        beforePass(pass++);
        TracePixels(tracer, 0, IMAGE_SIZE, 0, IMAGE_SIZE, PIXEL_STEP,
                    [&](const EndedSample&, int32_t, const Vector3& colour) { sum += colour.x; });
        benchmark::DoNotOptimize(sum);
    }
    state.counters["samples_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * IMAGE_SIZE * IMAGE_SIZE,
                           benchmark::Counter::kIsRate);
}

void BM_PacketCameraSamples(benchmark::State& state) {
    const SimdPath path = static_cast<SimdPath>(state.range(0));
    const PoolSize pool = static_cast<PoolSize>(state.range(1));
    if (Skip(state, path)) return;
    const ProgramScene scene;
    MersenneTwister generator;
    generator.Seed(0);
    LaneStreams streams(generator, PoolLanes(path, pool));
    PacketTracer tracer(scene.Lists(), scene.lights, StartupCamera(), streams, path, pool);
    TracePasses(state, tracer, [](uint32_t) {});
}

// The same with each sample's own stream of the per-pixel generator, one
// pass after another.
void BM_PacketCameraSamplesPerPixel(benchmark::State& state) {
    const SimdPath path = static_cast<SimdPath>(state.range(0));
    const PoolSize pool = static_cast<PoolSize>(state.range(1));
    if (Skip(state, path)) return;
    const ProgramScene scene;
    PacketTracer tracer(scene.Lists(), scene.lights, StartupCamera(), path, pool);
    tracer.rowLength = IMAGE_SIZE;
    TracePasses(state, tracer, [&tracer](uint32_t pass) { tracer.pixelKey = {0, pass}; });
}

// Rays from random points of the room in random directions, as bounces and
// shadow rays are.
std::vector<Vector4> RoomRays(int count) {
    // The fixed seed gives both query benchmarks the same rays, which is what makes their
    // ns_per_ray comparable.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> x(1, 548), y(1, 547), z(1, 558);
    std::normal_distribution<float> g;
    std::vector<Vector4> rays;
    for (int i = 0; i < count; ++i) {
        rays.push_back({x(random), y(random), z(random), 1.0f});
        // Three independent normal values, normalised, give directions uniform over the sphere;
        // points of a cube would crowd towards its corners. Origin and direction alternate, so ray
        // i sits at 2 * i and 2 * i + 1.
        rays.push_back(Normalize3(Vector4{g(random), g(random), g(random), 0.0f}));
    }
    return rays;
}

constexpr int RAYS = 4096;

void BM_PacketQuery(benchmark::State& state) {
    const SimdPath path = static_cast<SimdPath>(state.range(0));
    if (Skip(state, path)) return;
    const ProgramScene scene;
    PacketScene packetScene;
    BuildPacketScene(packetScene, scene.Lists());
    const std::vector<Vector4> rays = RoomRays(RAYS);
    const int lanes = PacketLanes(path);
    // The lane count must divide RAYS, or the last rays would index past the final packet. With 8
    // lanes there are 512 packets, and ray 17 goes to packet 2, lane 1.
    std::vector<RayPacket> packets(RAYS / lanes);
    for (int i = 0; i < RAYS; ++i) {
        SetLaneRay(packets[i / lanes], i % lanes, rays[2 * i], rays[2 * i + 1]);
    }
    PacketHits hits;
    for (auto _ : state) {
        for (const RayPacket& p : packets) {
            NearestInPacket(packetScene, path, p, hits);
            benchmark::DoNotOptimize(hits);
        }
    }
    // A rate inverted is seconds per ray: 10 iterations in 1 ms are 40960 rays, about 24.4e-9 s
    // each, which the library prints as 24.4n.
    state.counters["ns_per_ray"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * RAYS,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Takes no path argument: the lists run on whatever path they hold after Build, so there is one
// figure to set against all the packet paths.
void BM_OneRayQuery(benchmark::State& state) {
    const ProgramScene scene;
    const SceneLists lists = scene.Lists();
    const std::vector<Vector4> rays = RoomRays(RAYS);
    for (auto _ : state) {
        for (int i = 0; i < RAYS; ++i) {
            HitRecord hit;
            benchmark::DoNotOptimize(NearestSurface(lists, rays[2 * i], rays[2 * i + 1], hit));
        }
    }
    state.counters["ns_per_ray"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * RAYS,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Paths(benchmark::internal::Benchmark* b) {
    b->ArgName("path");
    for (const SimdPath path : SIMD_PATHS) b->Arg(path);
}

// Each path with each pool: the large one quadrants take, the small one
// 32 x 32 tiles take.
void PathsAndPools(benchmark::internal::Benchmark* b) {
    b->ArgNames({"path", "pool"});
    for (const SimdPath path : SIMD_PATHS) {
        // The order here is the order of state.range: path is 0, pool is 1.
        for (const PoolSize pool : {POOL_LARGE, POOL_SMALL}) b->Args({path, pool});
    }
}

}  // namespace

BENCHMARK(BM_PacketCameraSamples)->Apply(PathsAndPools)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacketCameraSamplesPerPixel)->Apply(PathsAndPools)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacketQuery)->Apply(Paths);
BENCHMARK(BM_OneRayQuery);

BENCHMARK_MAIN();
