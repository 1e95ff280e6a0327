// Whole samples through each SIMD path of the packed query against the same
// samples through the one-primitive-at-a-time reference queries (the scalar
// path, which is the reference itself): a quarter of a pass of the
// program's camera and scene, on one thread from the start-up seed, compared
// sample by sample on the bits of the colour and on the number of draws. Any
// difference in a distance, point, normal or chosen primitive anywhere along
// a path changes the path's draws or its colour, and every later sample
// follows from the generator's state, so one slip shows up at once.

#include <cstring>
#include <set>

#include "sampling/camera.h"
#include "tests/transport/trace_fixture.h"

namespace {

constexpr int IMAGE_SIZE = 512;
constexpr int PIXEL_COUNT = IMAGE_SIZE * IMAGE_SIZE;
// Odd and about 0.618 of the image: a quarter of the steps spreads evenly over it.
constexpr int PIXEL_STRIDE = 162007;
constexpr int SAMPLES = PIXEL_COUNT / 4;

struct Sample {
    uint32_t colour[3];
    uint64_t draws;
};

std::vector<Sample> TraceQuarterPass(const SceneLists& lists, const LightTable& lights) {
    const Camera camera = StartupCamera();
    MersenneTwister generator;
    generator.Seed(0);
    RandomStream random(generator);
    std::vector<Sample> samples(SAMPLES);
    int pixel = 0;
    for (Sample& sample : samples) {
        const int x = pixel % IMAGE_SIZE, y = pixel / IMAGE_SIZE;
        pixel = (pixel + PIXEL_STRIDE) % PIXEL_COUNT;
        const uint64_t before = random.draws;
        Vector4 origin = {0.0f, 0.0f, 0.0f, 1.0f};
        Vector4 direction = {0.0f, 0.0f, 0.0f, 0.0f};
        camera.GenerateRay(origin, direction, (x + 0.5f) / IMAGE_SIZE, (y + 0.5f) / IMAGE_SIZE,
                           random);
        Vector3 colour;
        TraceRadiance(colour, origin, direction, 0, 0, lists, lights, random);
        std::memcpy(sample.colour, &colour, sizeof sample.colour);
        sample.draws = random.draws - before;
    }
    return samples;
}

class WholeSamples : public ::testing::TestWithParam<SimdPath> {};

TEST_P(WholeSamples, FastPathTracesTheReferenceSamplesBitForBit) {
    if (!SimdPathAvailable(GetParam()))
        GTEST_SKIP() << SimdPathName(GetParam()) << " is not available here";
    TestScene scene;
    BuildProgramScene(scene);
    ObjectList* const lists[] = {&scene.glassSphereList, &scene.mirrorSphereList, &scene.roomList,
                                 &scene.tallBlockList};
    for (ObjectList* list : lists) list->packed.simdPath = SIMD_SCALAR;
    const std::vector<Sample> expected = TraceQuarterPass(scene.Lists(), scene.lights);
    for (ObjectList* list : lists) list->packed.simdPath = GetParam();
    const std::vector<Sample> actual = TraceQuarterPass(scene.Lists(), scene.lights);
    for (int i = 0; i < SAMPLES; ++i) {
        const Sample& e = expected[i];
        const Sample& a = actual[i];
        ASSERT_TRUE(std::memcmp(e.colour, a.colour, sizeof e.colour) == 0 && e.draws == a.draws)
            << "sample " << i << ": reference colour bits " << std::hex << e.colour[0] << " "
            << e.colour[1] << " " << e.colour[2] << std::dec << " after " << e.draws
            << " draws, fast path " << std::hex << a.colour[0] << " " << a.colour[1] << " "
            << a.colour[2] << std::dec << " after " << a.draws << " draws";
    }

    // The quarter pass must have walked many kinds of path for the
    // comparison to mean much: misses, lamp hits, and diffuse chains with and
    // without specular steps give many different draw counts and colours.
    std::set<uint64_t> drawCounts;
    std::set<uint32_t> reds;
    for (const Sample& s : expected) {
        drawCounts.insert(s.draws);
        reds.insert(s.colour[0]);
    }
    EXPECT_GT(drawCounts.size(), 10u);
    EXPECT_GT(reds.size(), static_cast<size_t>(SAMPLES / 4));
}

INSTANTIATE_TEST_SUITE_P(Paths, WholeSamples, ::testing::Values(SIMD_SSE2, SIMD_AVX2, SIMD_AVX512),
                         [](const auto& info) { return std::string(SimdPathName(info.param)); });

}  // namespace
