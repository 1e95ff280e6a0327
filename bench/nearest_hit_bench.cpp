// The nearest-surface question per ray: the four lists of the scene, built
// from the tables, asked in search order, through NearestSurface on each
// path (scalar, SSE2, AVX2, AVX-512: the second argument; a path this
// processor lacks is skipped) and through the same chain of reference
// queries, one primitive at a time. The ns_per_ray counter is the figure to
// read.
//
// The rays that matter are the ones real paths trace, so most sets are
// recorded: a quarter of a pass (pixels spread evenly over the image) traced
// with the program's camera, lights and generator on one thread, with every
// question the estimator asks written down on the way. This program is
// linked with the estimator's calls to NearestSurface wrapped (ld --wrap, see
// bench/CMakeLists.txt), so the recording needs nothing in the renderer
// itself. Each ray is told apart by the draws made since the question before
// it in the same sample: none yet (camera), one (the event of a mirror or
// glass hit: specular), four (the event and the light sample: shadow), two
// or six (the bounce angles, after a shadow ray or without one: bounce).
// Two synthetic sets stay for comparison: camera rays from the lens centre
// and rays from random points of the room in random directions.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "query/nearest_surface.h"
#include "sampling/camera.h"
#include "sampling/light_table.h"
#include "sampling/mersenne_twister.h"
#include "sampling/random_stream.h"
#include "scene/scene_tables.h"
#include "transport/trace_radiance.h"

namespace {

struct Ray {
    Vector4 origin, direction;
};

enum RayKind { CAMERA_RAY, SPECULAR_RAY, SHADOW_RAY, BOUNCE_RAY, KIND_COUNT };

// What the wrapper writes into while a recording runs.
struct Recording {
    const RandomStream* random = nullptr;
    uint64_t drawsAtLastQuestion = 0;
    bool firstOfSample = true;
    std::vector<Ray> all;
    std::vector<Ray> byKind[KIND_COUNT];
    uint64_t unclassified = 0;
};

Recording* recording = nullptr;

RayKind KindFromDraws(bool firstOfSample, uint64_t draws, bool& known) {
    known = true;
    if (firstOfSample) return CAMERA_RAY;
    switch (draws) {
        case 1:
            return SPECULAR_RAY;
        case 4:
            return SHADOW_RAY;
        case 2:
        case 6:
            return BOUNCE_RAY;
        default:
            known = false;
            return BOUNCE_RAY;
    }
}

}  // namespace

// The estimator's NearestSurface, renamed by the linker; the wrapper below
// takes its place for every caller in this program.
extern "C" float __real__Z14NearestSurfaceRK10SceneListsRK7Vector4S4_R9HitRecord(
    const SceneLists& scene, const Vector4& origin, const Vector4& direction, HitRecord& record);

extern "C" float __wrap__Z14NearestSurfaceRK10SceneListsRK7Vector4S4_R9HitRecord(
    const SceneLists& scene, const Vector4& origin, const Vector4& direction, HitRecord& record) {
    if (recording != nullptr) {
        const uint64_t draws = recording->random->draws;
        bool known;
        const RayKind kind =
            KindFromDraws(recording->firstOfSample, draws - recording->drawsAtLastQuestion, known);
        if (!known) ++recording->unclassified;
        recording->all.push_back({origin, direction});
        recording->byKind[kind].push_back({origin, direction});
        recording->drawsAtLastQuestion = draws;
        recording->firstOfSample = false;
    }
    return __real__Z14NearestSurfaceRK10SceneListsRK7Vector4S4_R9HitRecord(scene, origin, direction,
                                                                           record);
}

namespace {

constexpr int IMAGE_SIZE = 512;
constexpr int PIXEL_COUNT = IMAGE_SIZE * IMAGE_SIZE;
constexpr int RECORDED_SAMPLES = PIXEL_COUNT / 4;
// Odd, so stepping by it visits every pixel once per PIXEL_COUNT steps; about
// 0.618 of the image, so a quarter of the steps covers the picture evenly.
constexpr int PIXEL_STRIDE = 162007;
constexpr int SYNTHETIC_RAY_COUNT = 1 << 14;

// The program's four lists; simdPath chooses the instructions of the fast path.
struct SceneFixture {
    ObjectList room, tallBlock, glassSphere, mirrorSphere;
    SceneLists lists;
    explicit SceneFixture(SimdPath simdPath = BestSimdPath()) {
        room.Build(RoomTable, ROOM_TABLE_LENGTH);
        tallBlock.Build(TallBlockTable, TALL_BLOCK_TABLE_LENGTH);
        glassSphere.Build(GlassSphereTable, GLASS_SPHERE_TABLE_LENGTH);
        mirrorSphere.Build(MirrorSphereTable, MIRROR_SPHERE_TABLE_LENGTH);
        for (ObjectList* list : {&room, &tallBlock, &glassSphere, &mirrorSphere})
            list->packed.simdPath = simdPath;
        lists = {&glassSphere, &mirrorSphere, &room, &tallBlock};
    }
};

const SceneFixture& Scene() {
    static const SceneFixture scene;
    return scene;
}

const SceneFixture& SceneOn(SimdPath path) {
    static const SceneFixture scalar(SIMD_SCALAR), sse2(SIMD_SSE2), avx2(SIMD_AVX2),
        avx512(SIMD_AVX512);
    switch (path) {
        case SIMD_SCALAR:
            return scalar;
        case SIMD_SSE2:
            return sse2;
        case SIMD_AVX2:
            return avx2;
        default:
            return avx512;
    }
}

// A quarter pass on one thread, seeded as at start-up, every question written down.
Recording Record() {
    const SceneFixture& scene = Scene();
    LightTable lights;
    lights.Build(RoomTable);
    const Camera camera = StartupCamera();
    MersenneTwister generator;
    generator.Seed(0);
    RandomStream random(generator);

    Recording rays;
    rays.random = &random;
    recording = &rays;
    int pixel = 0;
    for (int i = 0; i < RECORDED_SAMPLES; ++i) {
        const int x = pixel % IMAGE_SIZE;
        const int y = pixel / IMAGE_SIZE;
        pixel = (pixel + PIXEL_STRIDE) % PIXEL_COUNT;
        Vector4 origin = {0.0f, 0.0f, 0.0f, 1.0f};
        Vector4 direction = {0.0f, 0.0f, 0.0f, 0.0f};
        camera.GenerateRay(origin, direction, (x + 0.5f) / IMAGE_SIZE, (y + 0.5f) / IMAGE_SIZE,
                           random);
        rays.firstOfSample = true;
        Vector3 colour;
        TraceRadiance(colour, origin, direction, 0, 0, scene.lists, lights, random);
    }
    recording = nullptr;
    rays.random = nullptr;
    if (rays.unclassified != 0) {
        std::fprintf(stderr, "%llu recorded rays of no known kind, counted as bounces\n",
                     static_cast<unsigned long long>(rays.unclassified));
    }
    return rays;
}

const Recording& Recorded() {
    static const Recording rays = Record();
    return rays;
}

Vector4 Unit(float x, float y, float z) {
    const Vector3 n = Normalize3(Vector3{x, y, z});
    return {n.x, n.y, n.z, 0.0f};
}

// From the lens centre through random points of the film: 25 x 25 at 36.15
// behind the lens, image right along -x.
std::vector<Ray> CameraRays() {
    std::mt19937 random(1);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Ray> rays(SYNTHETIC_RAY_COUNT);
    for (Ray& ray : rays) {
        const float u = unit(random), v = unit(random);
        ray.origin = {278.0f, 273.0f, -800.0f, 1.0f};
        ray.direction = Unit(-(u - 0.5f) * 25.0f, -(v - 0.5f) * 25.0f, 36.15f);
    }
    return rays;
}

// Uniform points of the room's box, uniform directions.
std::vector<Ray> RoomRays() {
    std::mt19937 random(2);
    std::uniform_real_distribution<float> x(0.0f, 549.6f), y(0.0f, 548.8f), z(0.0f, 559.2f);
    std::normal_distribution<float> gauss;
    std::vector<Ray> rays(SYNTHETIC_RAY_COUNT);
    for (Ray& ray : rays) {
        ray.origin = {x(random), y(random), z(random), 1.0f};
        ray.direction = Unit(gauss(random), gauss(random), gauss(random));
    }
    return rays;
}

// The ray sets by benchmark argument.
enum RaySetId {
    RECORDED_ALL,
    RECORDED_CAMERA,
    RECORDED_SPECULAR,
    RECORDED_SHADOW,
    RECORDED_BOUNCE,
    SYNTHETIC_CAMERA,
    SYNTHETIC_ROOM,
};

const char* const RAY_SET_NAMES[] = {"recorded",        "recorded camera", "recorded specular",
                                     "recorded shadow", "recorded bounce", "synthetic camera",
                                     "synthetic room"};

const std::vector<Ray>& RaySet(int64_t set) {
    static const std::vector<Ray> camera = CameraRays();
    static const std::vector<Ray> room = RoomRays();
    switch (set) {
        case RECORDED_ALL:
            return Recorded().all;
        case RECORDED_CAMERA:
            return Recorded().byKind[CAMERA_RAY];
        case RECORDED_SPECULAR:
            return Recorded().byKind[SPECULAR_RAY];
        case RECORDED_SHADOW:
            return Recorded().byKind[SHADOW_RAY];
        case RECORDED_BOUNCE:
            return Recorded().byKind[BOUNCE_RAY];
        case SYNTHETIC_CAMERA:
            return camera;
        default:
            return room;
    }
}

// NearestSurface's chain over the reference query.
float NearestSurfaceReference(const SceneLists& scene, const Vector4& origin,
                              const Vector4& direction, HitRecord& record) {
    record.primitive = nullptr;
    float distance =
        scene.glassSphereList->NearestHitReference(FAR_DISTANCE, record, origin, direction);
    distance = scene.mirrorSphereList->NearestHitReference(distance, record, origin, direction);
    distance = scene.roomList->NearestHitReference(distance, record, origin, direction);
    return scene.tallBlockList->NearestHitReference(distance, record, origin, direction);
}

using Chain = float (*)(const SceneLists&, const Vector4&, const Vector4&, HitRecord&);

void RunRays(benchmark::State& state, Chain chain, const SceneFixture& scene = Scene(),
             const char* path = "") {
    const std::vector<Ray>& rays = RaySet(state.range(0));
    const SceneLists& lists = scene.lists;
    state.SetLabel(std::string(RAY_SET_NAMES[state.range(0)]) + (*path ? ", " : "") + path);
    for (auto _ : state) {
        for (const Ray& ray : rays) {
            HitRecord record;
            benchmark::DoNotOptimize(chain(lists, ray.origin, ray.direction, record));
            benchmark::DoNotOptimize(record);
        }
    }
    state.counters["rays"] = static_cast<double>(rays.size());
    state.counters["ns_per_ray"] = benchmark::Counter(
        1e-9 * static_cast<double>(rays.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rays.size()));
}

// Straight to NearestSurface, not through the recording wrapper, on the
// path of the second argument.
void BM_NearestSurface(benchmark::State& state) {
    const SimdPath path = static_cast<SimdPath>(state.range(1));
    if (!SimdPathAvailable(path)) {
        state.SkipWithError((std::string(SimdPathName(path)) + " is not available here").c_str());
        return;
    }
    RunRays(state, __real__Z14NearestSurfaceRK10SceneListsRK7Vector4S4_R9HitRecord, SceneOn(path),
            SimdPathName(path));
}
BENCHMARK(BM_NearestSurface)
    ->ArgNames({"rays", "path"})
    ->ArgsProduct({benchmark::CreateDenseRange(RECORDED_ALL, SYNTHETIC_ROOM, 1),
                   {SIMD_SCALAR, SIMD_SSE2, SIMD_AVX2, SIMD_AVX512}});

void BM_NearestSurfaceReference(benchmark::State& state) {
    RunRays(state, NearestSurfaceReference);
}
BENCHMARK(BM_NearestSurfaceReference)
    ->ArgName("rays")
    ->Arg(RECORDED_ALL)
    ->Arg(SYNTHETIC_CAMERA)
    ->Arg(SYNTHETIC_ROOM);

}  // namespace

BENCHMARK_MAIN();
