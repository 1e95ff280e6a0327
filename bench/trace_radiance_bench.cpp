// One camera sample as a worker takes it: a ray from the start-up camera
// through a pixel centre, traced in the program's scene, on one thread with the
// generator to itself. Pixels are taken row by row over the whole image, so the
// figure is the average over what the picture shows.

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
        pixel = (pixel + 1) % (IMAGE_SIZE * IMAGE_SIZE);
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
