// The estimator in the program's own scene: the worked direct term on the
// floor under the lamp, and many camera samples over the whole image.

#include <numbers>

#include "sampling/camera.h"
#include "tests/transport/trace_fixture.h"

namespace {

// A floor point under the lamp whose light sample lies straight above it:
// q = 0.5 A + 0.25 B + 0.25 C of lamp entry 0 = (245.5, 548.799, 253.25), so
// s2 = h^2, l = (0, 1, 0) and g = 130 × 105 / (2 pi h^2), about 0.7 %. The
// shadow ray reaches the lamp: direct = g × (100, 90, 50). The bounce goes
// straight up (theta = pi/2, phi = pi/2) and meets the lamp too, but with
// emission off, so it is black, and the colour is direct × 0.7 × pi/2 (floor
// colour 0.7, S = 1). Seven draws: the event, three for the light, theta,
// phi, and the lamp's event.
TEST(ProgramScene, WorkedDirectTermOnTheFloorUnderTheLamp) {
    TestScene scene;
    BuildProgramScene(scene);
    ScriptedDraws draws({0x80000000u, WordFor(0.25), WordFor(0.25), WordFor(0.25), WordFor(0.5),
                         WordFor(0.25), 0x80000000u});
    const Traced traced =
        Trace(scene, draws.random, Point(245.5f, 10, 253.25f), Direction(0, -1, 0));
    EXPECT_TRUE(traced.result);
    EXPECT_EQ(traced.draws, 7u);
    const double h = 548.799f;
    const double g = 130.0 * 105.0 / (2 * std::numbers::pi * h * h);
    EXPECT_LT(g, 0.01);
    const double scale = g * 0.7f * (std::numbers::pi / 2);
    ExpectColourNear(traced.colour, 100 * scale, 90 * scale, 50 * scale);
}

// The ray from the eye along the camera's axis meets the tall block; its
// samples over the lens are all finite and non-negative, and on average the
// block's face is lit (above 0) and dimmer than the lamp that lights it: a
// surface of reflectance 0.7 lit by a lamp of (100, 90, 50) cannot come out
// brighter than the lamp itself. Over the whole image,
// pixel centres as the workers trace them, no sample is NaN, infinite or
// negative either.
TEST(ProgramScene, CameraSamplesAreFiniteAndNonNegative) {
    TestScene scene;
    BuildProgramScene(scene);
    const Camera camera = StartupCamera();
    MersenneTwister generator;
    generator.Seed(0);
    RandomStream random(generator);
    auto sample = [&](int x, int y) {
        Vector4 origin = {0, 0, 0, 1};
        Vector4 direction = {0, 0, 0, 0};
        camera.GenerateRay(origin, direction, (x + 0.5f) / 512, (y + 0.5f) / 512, random);
        Vector3 colour;
        EXPECT_TRUE(
            TraceRadiance(colour, origin, direction, 0, 0, scene.Lists(), scene.lights, random));
        return colour;
    };
    auto valid = [](const Vector3& c) {
        return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z) && c.x >= 0 &&
               c.y >= 0 && c.z >= 0;
    };

    double sum[3] = {0, 0, 0};
    const int centreSamples = 20000;
    for (int i = 0; i < centreSamples; ++i) {
        const Vector3 c = sample(256, 256);
        ASSERT_TRUE(valid(c)) << c.x << " " << c.y << " " << c.z;
        sum[0] += c.x;
        sum[1] += c.y;
        sum[2] += c.z;
    }
    const double lamp[3] = {100, 90, 50};
    for (int k = 0; k < 3; ++k) {
        EXPECT_GT(sum[k] / centreSamples, 0.0);
        EXPECT_LT(sum[k] / centreSamples, lamp[k]);
    }

    for (int y = 0; y < 512; y += 3) {
        for (int x = 0; x < 512; x += 3) {
            const Vector3 c = sample(x, y);
            ASSERT_TRUE(valid(c)) << "pixel " << x << ", " << y << ": " << c.x << " " << c.y << " "
                                  << c.z;
        }
    }
}

}  // namespace
