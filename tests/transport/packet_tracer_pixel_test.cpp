// The packet tracer on per-pixel streams: every sample is the one-ray
// estimator's with the sample's own stream, bit for bit and draw for draw,
// on every packet path and pool; and the pictures it makes are, in the
// statistics, those of the shared generator.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/long_form.h"
#include "tests/transport/trace_fixture.h"
#include "transport/packet_tracer.h"

// Named: the test files of one executable are compiled as one.
namespace packet_tracer_pixel_test {
namespace {

constexpr float PIXEL_STEP = 1.0f / 512.0f;  // the program's pixel centres
constexpr int32_t ROW = 512;                 // pixel (x, y) is number y ROW + x

struct Region {
    int32_t x0, x1, y0, y1;
};

Vector3 OneRaySample(const TestScene& scene, const Camera& camera, RandomStream& random, int32_t x,
                     int32_t y) {
    Vector4 origin = {0.0f, 0.0f, 0.0f, 1.0f};
    Vector4 direction = {0.0f, 0.0f, 0.0f, 0.0f};
    camera.GenerateRay(origin, direction, (x + 0.5f) * PIXEL_STEP, (y + 0.5f) * PIXEL_STEP, random);
    Vector3 colour;
    TraceRadiance(colour, origin, direction, 0, 0, scene.Lists(), scene.lights, random);
    return colour;
}

class PixelStreamPaths : public ::testing::TestWithParam<std::tuple<SimdPath, PoolSize>> {};

TEST_P(PixelStreamPaths, EverySampleIsTheOneRayEstimatorsWithItsOwnStream) {
    const auto [path, pool] = GetParam();
    if (!SimdPathAvailable(path)) GTEST_SKIP() << "this build or processor lacks the path";
    TestScene scene;
    BuildProgramScene(scene);
    const Camera camera = StartupCamera();
    // Across the glass and the mirror, the block and three walls; under a
    // sanitizer, which looks for faults of memory rather than bits, four of
    // its rows through the glass, which still take paths of every length.
    const Region r = UNDER_SANITIZER ? Region{96, 416, 380, 384} : Region{96, 416, 160, 416};
    const PixelStreamKey key = {9, 5};
    PacketTracer tracer(scene.Lists(), scene.lights, camera, path, pool);
    tracer.pixelKey = key;
    tracer.rowLength = ROW;
    RandomStream random(key.seed);
    std::map<int32_t, int> drawCounts;
    int32_t samples = 0;
    TracePixels(tracer, r.x0, r.x1, r.y0, r.y1, PIXEL_STEP,
                [&](const EndedSample& s, int32_t lane, const Vector3& colour) {
                    if (::testing::Test::HasFatalFailure()) return;  // the first tells
                    random.StartSample(key.pass, static_cast<uint32_t>(s.y * ROW + s.x));
                    const uint64_t before = random.draws;
                    const Vector3 expected = OneRaySample(scene, camera, random, s.x, s.y);
                    const int32_t draws = static_cast<int32_t>(random.draws - before);
                    ASSERT_TRUE(std::memcmp(&colour, &expected, sizeof colour) == 0 &&
                                tracer.lanes.wordsDrawn[lane] == draws)
                        << "pixel (" << s.x << ", " << s.y << "): packet " << colour.x << " "
                        << colour.y << " " << colour.z << " after " << tracer.lanes.wordsDrawn[lane]
                        << " words, one ray " << expected.x << " " << expected.y << " "
                        << expected.z << " after " << draws;
                    ++drawCounts[draws];
                    ++samples;
                });
    EXPECT_EQ(samples, (r.x1 - r.x0) * (r.y1 - r.y0));
    // Paths of every length, so that the words cross blocks at every offset.
    EXPECT_GT(drawCounts.size(), 8u);
}

INSTANTIATE_TEST_SUITE_P(Paths, PixelStreamPaths,
                         ::testing::Combine(::testing::ValuesIn(SIMD_PATHS),
                                            ::testing::Values(POOL_SMALL, POOL_LARGE)),
                         [](const auto& info) {
                             return std::string(SimdPathName(std::get<0>(info.param))) +
                                    (std::get<1>(info.param) == POOL_SMALL ? "_small" : "_large");
                         });

// ---- The statistics of the picture ---------------------------------------------------

// Sums of the samples and of their squares, by channel, for each 8 x 8
// block of a 64 x 64 region and for the whole region.
constexpr int32_t SIDE = 64, BLOCK = 8, BLOCKS = (SIDE / BLOCK) * (SIDE / BLOCK);
struct Moments {
    double sum[BLOCKS + 1][3] = {};
    double squares[BLOCKS + 1][3] = {};
    double count[BLOCKS + 1] = {};
    void Add(int32_t block, const Vector3& c) {
        const double v[3] = {c.x, c.y, c.z};
        for (int32_t b : {block, BLOCKS}) {
            for (int k = 0; k < 3; ++k) {
                sum[b][k] += v[k];
                squares[b][k] += v[k] * v[k];
            }
            count[b] += 1;
        }
    }
};

constexpr Region STATISTICS_REGION = {224, 224 + SIDE, 320, 320 + SIDE};  // the glass's edge

int32_t BlockOf(int32_t x, int32_t y) {
    return (y - STATISTICS_REGION.y0) / BLOCK * (SIDE / BLOCK) + (x - STATISTICS_REGION.x0) / BLOCK;
}

// passes samples of every pixel of the region, from per-pixel streams of
// seed, or (seed 0 meaning none) from one shared generator seeded 5489.
Moments Render(const TestScene& scene, int passes, bool perPixel, uint32_t seed, float scale) {
    const Camera camera = StartupCamera();
    MersenneTwister generator;
    generator.Seed(5489);
    LaneStreams streams(generator, PoolLanes(ChosenSimdPath(), POOL_LARGE));
    PacketTracer pixelTracer(scene.Lists(), scene.lights, camera, ChosenSimdPath(), POOL_LARGE);
    PacketTracer sharedTracer(scene.Lists(), scene.lights, camera, streams, ChosenSimdPath(),
                              POOL_LARGE);
    PacketTracer& tracer = perPixel ? pixelTracer : sharedTracer;
    tracer.rowLength = ROW;
    Moments moments;
    const Region& r = STATISTICS_REGION;
    for (int pass = 0; pass < passes; ++pass) {
        tracer.pixelKey = {seed, static_cast<uint32_t>(pass)};
        TracePixels(tracer, r.x0, r.x1, r.y0, r.y1, PIXEL_STEP,
                    [&](const EndedSample& s, int32_t, const Vector3& colour) {
                        moments.Add(BlockOf(s.x, s.y), scale * colour);
                    });
    }
    return moments;
}

// The largest |z| of the differences of the means, each over its standard
// error, among the blocks' and the region's channels.
double LargestZ(const Moments& a, const Moments& b) {
    double largest = 0;
    for (int32_t block = 0; block <= BLOCKS; ++block) {
        for (int k = 0; k < 3; ++k) {
            const double na = a.count[block], nb = b.count[block];
            const double ma = a.sum[block][k] / na, mb = b.sum[block][k] / nb;
            const double va = (a.squares[block][k] / na - ma * ma) * na / (na - 1);
            const double vb = (b.squares[block][k] / nb - mb * mb) * nb / (nb - 1);
            const double z = std::fabs(ma - mb) / std::sqrt(va / na + vb / nb);
            if (z > largest) largest = z;
        }
    }
    return largest;
}

// The two-sided normal threshold that all 3 (BLOCKS + 1) statistics stay
// below with probability 1 - falseAlarm (Bonferroni), by bisection.
double Threshold(double falseAlarm) {
    const double each = falseAlarm / (3 * (BLOCKS + 1));
    double low = 0, high = 20;
    for (int i = 0; i < 100; ++i) {
        const double z = (low + high) / 2;
        (std::erfc(z / std::sqrt(2.0)) > each ? low : high) = z;
    }
    return low;
}

// Over 256 passes (16 under a sanitizer) of a region across the glass
// sphere, the walls and the floor, the per-pixel streams' picture has the
// shared generator's means: for any seeds, a false alarm is at most one in
// ten thousand runs. The same test tells a picture a tenth too bright.
TEST(PixelStreamStatistics, ThePictureIsTheSharedGeneratorsInTheMean) {
    TestScene scene;
    BuildProgramScene(scene);
    const int passes = UNDER_SANITIZER ? 16 : 256;
    const double threshold = Threshold(1e-4);
    const Moments shared = Render(scene, passes, false, 0, 1.0f);
    const Moments pixel = Render(scene, passes, true, 3, 1.0f);
    EXPECT_LT(LargestZ(shared, pixel), threshold) << "threshold " << threshold;
    if (!UNDER_SANITIZER) {
        const Moments brighter = Render(scene, passes, true, 4, 1.1f);
        EXPECT_GT(LargestZ(shared, brighter), threshold) << "threshold " << threshold;
    }
}

}  // namespace
}  // namespace packet_tracer_pixel_test
