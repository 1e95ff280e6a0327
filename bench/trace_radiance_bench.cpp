// One camera sample as a worker takes it: a ray from the start-up camera
// through a pixel centre, traced in the program's scene, on one thread with the
// generator to itself. The pixels are visited in a scattered order that covers
// the whole image evenly, so that even a short run (under a profiler) averages
// over everything the picture shows rather than over its top rows, the ceiling.

#include <benchmark/benchmark.h>

#include "sampling/camera.h"
#include "sampling/light_table.h"
#include "sampling/mersenne_twister.h"
#include "sampling/random_stream.h"
#include "scene/object_list.h"
#include "scene/scene_lists.h"
#include "scene/scene_tables.h"
#include "transport/trace_radiance.h"

namespace {

constexpr int IMAGE_SIZE = 512;
constexpr int PIXEL_COUNT = IMAGE_SIZE * IMAGE_SIZE;
// Odd, so stepping by it visits every pixel once per PIXEL_COUNT steps; about
// 0.618 of the image, so consecutive samples land far apart.
constexpr int PIXEL_STRIDE = 162007;

void BM_TraceRadianceCameraSample(benchmark::State& state) {
    ObjectList room, tallBlock, glassSphere, mirrorSphere;
    room.Build(RoomTable, ROOM_TABLE_LENGTH);
    tallBlock.Build(TallBlockTable, TALL_BLOCK_TABLE_LENGTH);
    glassSphere.Build(GlassSphereTable, GLASS_SPHERE_TABLE_LENGTH);
    mirrorSphere.Build(MirrorSphereTable, MIRROR_SPHERE_TABLE_LENGTH);
    const SceneLists scene = {&glassSphere, &mirrorSphere, &room, &tallBlock};
    LightTable lights;
    lights.Build(RoomTable);
    const Camera camera = StartupCamera();
    MersenneTwister generator;
    generator.Seed(0);
    RandomStream random(generator);

    int pixel = 0;
    for (auto _ : state) {
        const int x = pixel % IMAGE_SIZE;
        const int y = pixel / IMAGE_SIZE;
        pixel = (pixel + PIXEL_STRIDE) % PIXEL_COUNT;
        Vector4 origin = {0.0f, 0.0f, 0.0f, 1.0f};
        Vector4 direction = {0.0f, 0.0f, 0.0f, 0.0f};
        camera.GenerateRay(origin, direction, (x + 0.5f) / IMAGE_SIZE, (y + 0.5f) / IMAGE_SIZE,
                           random);
        Vector3 colour;
        TraceRadiance(colour, origin, direction, 0, 0, scene, lights, random);
        benchmark::DoNotOptimize(colour);
    }
    state.counters["samples_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_TraceRadianceCameraSample);

BENCHMARK_MAIN();
