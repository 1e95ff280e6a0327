// The nearest-surface question per ray: the four lists of the scene, built
// from the tables, asked in search order. Two fixed ray sets: camera rays
// through the image, and rays from random points inside the room in random
// directions, as bounces and shadow rays are. Each set runs through
// NearestSurface (the packed fast path, SSE2 or AVX2 as the processor
// allows) and through the same chain of reference queries, one primitive at
// a time. The ns_per_ray counter is the figure to read.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "scene/scene_lists.h"
#include "scene/scene_tables.h"

namespace {

struct Ray {
    Vector4 origin, direction;
};

constexpr int RAY_COUNT = 1 << 14;

Vector4 Unit(float x, float y, float z) {
    const Vector3 n = Normalize3(Vector3{x, y, z});
    return {n.x, n.y, n.z, 0.0f};
}

// From the lens centre through random points of the film: 25 x 25 at 36.15
// behind the lens, image right along -x.
std::vector<Ray> CameraRays() {
    std::mt19937 random(1);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Ray> rays(RAY_COUNT);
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
    std::vector<Ray> rays(RAY_COUNT);
    for (Ray& ray : rays) {
        ray.origin = {x(random), y(random), z(random), 1.0f};
        ray.direction = Unit(gauss(random), gauss(random), gauss(random));
    }
    return rays;
}

struct SceneFixture {
    ObjectList room, tallBlock, glassSphere, mirrorSphere;
    SceneLists lists;
    SceneFixture() {
        room.Build(RoomTable, ROOM_TABLE_LENGTH);
        tallBlock.Build(TallBlockTable, TALL_BLOCK_TABLE_LENGTH);
        glassSphere.Build(GlassSphereTable, GLASS_SPHERE_TABLE_LENGTH);
        mirrorSphere.Build(MirrorSphereTable, MIRROR_SPHERE_TABLE_LENGTH);
        lists = {&glassSphere, &mirrorSphere, &room, &tallBlock};
    }
};

// NearestSurface's chain over the reference query.
float NearestSurfaceReference(const SceneLists& scene, const Vector4& origin, const Vector4& direction,
                              HitRecord& record) {
    record.primitive = nullptr;
    float distance = scene.glassSphereList->NearestHitReference(FAR_DISTANCE, record, origin, direction);
    distance = scene.mirrorSphereList->NearestHitReference(distance, record, origin, direction);
    distance = scene.roomList->NearestHitReference(distance, record, origin, direction);
    return scene.tallBlockList->NearestHitReference(distance, record, origin, direction);
}

using Chain = float (*)(const SceneLists&, const Vector4&, const Vector4&, HitRecord&);

void RunRays(benchmark::State& state, const std::vector<Ray>& rays, Chain chain) {
    static const SceneFixture scene;
    for (auto _ : state) {
        for (const Ray& ray : rays) {
            HitRecord record;
            benchmark::DoNotOptimize(chain(scene.lists, ray.origin, ray.direction, record));
            benchmark::DoNotOptimize(record);
        }
    }
    state.counters["ns_per_ray"] = benchmark::Counter(
        1e-9 * static_cast<double>(rays.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rays.size()));
}

const std::vector<Ray>& RaySet(int64_t set) {
    static const std::vector<Ray> camera = CameraRays();
    static const std::vector<Ray> room = RoomRays();
    return set == 0 ? camera : room;
}

void SetName(benchmark::State& state) { state.SetLabel(state.range(0) == 0 ? "camera" : "room"); }

void BM_NearestSurface(benchmark::State& state) {
    SetName(state);
    RunRays(state, RaySet(state.range(0)), NearestSurface);
}
BENCHMARK(BM_NearestSurface)->ArgName("rays")->Arg(0)->Arg(1);

void BM_NearestSurfaceReference(benchmark::State& state) {
    SetName(state);
    RunRays(state, RaySet(state.range(0)), NearestSurfaceReference);
}
BENCHMARK(BM_NearestSurfaceReference)->ArgName("rays")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
