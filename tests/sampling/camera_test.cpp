#include "sampling/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "tests/support/generator_fixtures.h"

namespace {

// w values no ray would carry, to see that GenerateRay leaves them alone.
constexpr float ORIGIN_W = 0.125f;
constexpr float DIRECTION_W = -3.0f;

struct Ray {
    Vector4 origin;
    Vector4 direction;
};

Ray Shoot(const Camera& camera, float u, float v, RandomStream& random) {
    Ray ray{{0, 0, 0, ORIGIN_W}, {0, 0, 0, DIRECTION_W}};
    camera.GenerateRay(ray.origin, ray.direction, u, v, random);
    return ray;
}

// A ray whose two draws are the given words.
Ray ShootWith(const Camera& camera, float u, float v, uint32_t first, uint32_t second) {
    MersenneTwister generator;
    ScriptWords(generator, {first, second});
    RandomStream random(generator, 1);
    return Shoot(camera, u, v, random);
}

struct Point {
    double x, y, z;
};

// Where the ray meets the plane z = 300, in double precision.
Point AtPlaneOfFocus(const Ray& ray) {
    const double s = (300.0 - ray.origin.z) / ray.direction.z;
    return {ray.origin.x + s * ray.direction.x, ray.origin.y + s * ray.direction.y, 300.0};
}

double Length(double x, double y, double z) {
    return std::sqrt(x * x + y * y + z * z);
}

// The start-up camera looks along +z with right = -x and up = +y, so the
// film point of (u, v) lies at (-(u - 0.5) 25, -(v - 0.5) 25, imageDistance)
// from the lens centre.
Point FilmDirection(const Camera& camera, double u, double v) {
    const double x = -(u - 0.5) * 25.0, y = -(v - 0.5) * 25.0, z = camera.imageDistance;
    const double length = Length(x, y, z);
    return {x / length, y / length, z / length};
}

// The film point carried 1100 forward onto the plane of focus.
Point FocusPoint(const Camera& camera, double u, double v) {
    const double x = -(u - 0.5) * 25.0, y = -(v - 0.5) * 25.0;
    const double scale = 1100.0 / camera.imageDistance;
    return {278.0 + scale * x, 273.0 + scale * y, 300.0};
}

TEST(Camera, StartupValuesAndBasis) {
    const Camera camera = StartupCamera();
    EXPECT_EQ(camera.fNumber, 0.3f);
    EXPECT_EQ(camera.focalLength, 35.0f);
    EXPECT_EQ(camera.focusDistance, 1100.0f);
    EXPECT_EQ(camera.filmWidth, 25.0f);
    EXPECT_EQ(camera.filmHeight, 25.0f);
    // The unit vectors may miss 1 by the last bit of the normalisation; the
    // zero components are exact.
    EXPECT_EQ(camera.up.x, 0.0f);
    EXPECT_NEAR(camera.up.y, 1.0f, 1e-6f);
    EXPECT_EQ(camera.up.z, 0.0f);
    EXPECT_NEAR(camera.right.x, -1.0f, 1e-6f);
    EXPECT_EQ(camera.right.y, 0.0f);
    EXPECT_EQ(camera.right.z, 0.0f);
    EXPECT_EQ(camera.forward.x, 0.0f);
    EXPECT_EQ(camera.forward.y, 0.0f);
    EXPECT_NEAR(camera.forward.z, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(camera.lensRadius,
                    static_cast<float>(35.0 / double(0.3f) * 0.5));  // about 58.3
    EXPECT_FLOAT_EQ(camera.imageDistance,
                    static_cast<float>(35.0 * 1100.0 / 1065.0));  // about 36.2
}

struct BasisCase {
    const char* name;
    Vector3 eye, target, upHint;
};

class SetupBasisOf : public ::testing::TestWithParam<BasisCase> {};

TEST_P(SetupBasisOf, GivesARightHandedOrthonormalBasisAlongTheView) {
    const BasisCase c = GetParam();
    Camera camera = StartupCamera();
    camera.eye = c.eye;
    camera.target = c.target;
    camera.upHint = c.upHint;
    camera.SetupBasis();
    const Vector3 &f = camera.forward, &r = camera.right, &u = camera.up;
    for (const Vector3& axis : {f, r, u}) EXPECT_NEAR(Length(axis.x, axis.y, axis.z), 1.0, 1e-6);
    EXPECT_NEAR(Dot3(f, r), 0.0f, 1e-6f);
    EXPECT_NEAR(Dot3(f, u), 0.0f, 1e-6f);
    EXPECT_NEAR(Dot3(r, u), 0.0f, 1e-6f);
    // Forward points at the target; up leans towards the hint; right is
    // forward x up (image right, seen from behind the camera).
    const Vector3 view = {c.target.x - c.eye.x, c.target.y - c.eye.y, c.target.z - c.eye.z};
    EXPECT_NEAR(Dot3(f, view) / Length(view.x, view.y, view.z), 1.0, 1e-6);
    EXPECT_GT(Dot3(u, c.upHint), 0.0f);
    const Vector3 fu = Cross3(f, u);
    EXPECT_NEAR(fu.x, r.x, 1e-6f);
    EXPECT_NEAR(fu.y, r.y, 1e-6f);
    EXPECT_NEAR(fu.z, r.z, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(
    Views, SetupBasisOf,
    ::testing::Values(BasisCase{"Startup", {278, 273, -800}, {278, 273, 0}, {0, 1, 0}},
                      BasisCase{"Oblique", {0, 0, 0}, {1, 2, 3}, {0, 1, 0}},
                      BasisCase{"SkewHint", {10, -5, 2}, {-3, 4, 8}, {0.2f, 3, -1}},
                      BasisCase{"BackwardsLongHint", {1, 1, 1}, {1, 1, -5}, {0, 2, 0}}),
    CaseName());

TEST(GenerateRay, CentreRayFromTheLensCentreRunsDownTheAxis) {
    const Camera camera = StartupCamera();
    const Ray ray = ShootWith(camera, 0.5f, 0.5f, 0u, 0x12345678u);
    EXPECT_EQ(ray.origin.x, 278.0f);
    EXPECT_EQ(ray.origin.y, 273.0f);
    EXPECT_EQ(ray.origin.z, -800.0f);
    EXPECT_EQ(ray.direction.x, 0.0f);
    EXPECT_EQ(ray.direction.y, 0.0f);
    EXPECT_NEAR(ray.direction.z, 1.0f, 1e-6f);
    EXPECT_EQ(ray.origin.w, ORIGIN_W);
    EXPECT_EQ(ray.direction.w, DIRECTION_W);
}

struct CornerCase {
    const char* name;
    float u, v;
    int signX, signY;  // of the world direction
};

class CornerPixel : public ::testing::TestWithParam<CornerCase> {};

TEST_P(CornerPixel, ShowsTheWorldTheRightWayRound) {
    // Left of the image is larger world x, the top is larger world y.
    const CornerCase c = GetParam();
    const Camera camera = StartupCamera();
    const Ray ray = ShootWith(camera, c.u, c.v, 0u, 0u);
    EXPECT_EQ(ray.origin.x, 278.0f);
    EXPECT_EQ(ray.origin.y, 273.0f);
    EXPECT_EQ(ray.origin.z, -800.0f);
    const Point expected = FilmDirection(camera, c.u, c.v);
    EXPECT_NEAR(ray.direction.x, expected.x, 2e-6);
    EXPECT_NEAR(ray.direction.y, expected.y, 2e-6);
    EXPECT_NEAR(ray.direction.z, expected.z, 2e-6);
    EXPECT_EQ(ray.direction.x > 0 ? 1 : -1, c.signX);
    EXPECT_EQ(ray.direction.y > 0 ? 1 : -1, c.signY);
}

// Pixel centres of the four corner pixels of the 512 x 512 image.
INSTANTIATE_TEST_SUITE_P(
    Corners, CornerPixel,
    ::testing::Values(CornerCase{"TopLeft", 0.5f / 512, 0.5f / 512, +1, +1},
                      CornerCase{"TopRight", 511.5f / 512, 0.5f / 512, -1, +1},
                      CornerCase{"BottomLeft", 0.5f / 512, 511.5f / 512, +1, -1},
                      CornerCase{"BottomRight", 511.5f / 512, 511.5f / 512, -1, -1}),
    CaseName());

TEST(GenerateRay, TopLeftFilmDirectionBeforeNormalisation) {
    // The film vector of the top-left pixel centre is
    // (12.5 - 25/1024, 12.5 - 25/1024, imageDistance).
    const Camera camera = StartupCamera();
    const Ray ray = ShootWith(camera, 1.0f / 1024, 1.0f / 1024, 0u, 0u);
    const double side = 12.5 - 25.0 / 1024;
    const double length = Length(side, side, camera.imageDistance);
    EXPECT_NEAR(ray.direction.x, side / length, 2e-6);
    EXPECT_NEAR(ray.direction.y, side / length, 2e-6);
    EXPECT_NEAR(ray.direction.z, camera.imageDistance / length, 2e-6);
}

// 1e-3 scene units: the float arithmetic of a ray errs by about 1e-4 at the
// distance of the plane of focus, while a pixel there is about 1.5 units wide
// and the lens 117 across.
constexpr double FOCUS_TOLERANCE = 1e-3;

struct FocusCase {
    const char* name;
    float u, v;
};

class RaysOfOnePixel : public ::testing::TestWithParam<FocusCase> {};

TEST_P(RaysOfOnePixel, MeetThePlaneOfFocusInOnePoint) {
    const FocusCase c = GetParam();
    const Camera camera = StartupCamera();
    const Point expected = FocusPoint(camera, c.u, c.v);
    MersenneTwister generator;
    generator.Seed(0);
    RandomStream random(generator);
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (int i = 0; i < 2000; ++i) {
        const Ray ray = Shoot(camera, c.u, c.v, random);
        const Point hit = AtPlaneOfFocus(ray);
        ASSERT_NEAR(hit.x, expected.x, FOCUS_TOLERANCE) << "ray " << i;
        ASSERT_NEAR(hit.y, expected.y, FOCUS_TOLERANCE) << "ray " << i;
        minX = std::min(minX, double(ray.origin.x));
        maxX = std::max(maxX, double(ray.origin.x));
        minY = std::min(minY, double(ray.origin.y));
        maxY = std::max(maxY, double(ray.origin.y));
    }
    // ...from lens points spread over the whole disk.
    EXPECT_GT(maxX - minX, camera.lensRadius);
    EXPECT_GT(maxY - minY, camera.lensRadius);
}

INSTANTIATE_TEST_SUITE_P(Pixels, RaysOfOnePixel,
                         ::testing::Values(FocusCase{"Axis", 0.5f, 0.5f},  // (278, 273, 300)
                                           FocusCase{"TopLeft", 0.5f / 512, 0.5f / 512},
                                           FocusCase{"TopRight", 511.5f / 512, 0.5f / 512},
                                           FocusCase{"Inside", 0.3f, 0.8f},
                                           FocusCase{"BottomRight", 511.5f / 512, 511.5f / 512}),
                         CaseName());

struct LensPointCase {
    const char* name;
    uint32_t first, second;
    double alongRight, alongUp;  // the lens point, in lens radii
};

class LensPointOf : public ::testing::TestWithParam<LensPointCase> {};

TEST_P(LensPointOf, TwoDrawsIsAtTheirRadiusAndAngle) {
    const LensPointCase c = GetParam();
    const Camera camera = StartupCamera();
    const Ray ray = ShootWith(camera, 0.5f, 0.5f, c.first, c.second);
    // right is -x, up is +y. 1e-4: the quarter and half turns of a float 2 pi
    // are off by about 1e-7 rad, 6e-6 units on the rim.
    EXPECT_NEAR(ray.origin.x, 278.0 - c.alongRight * camera.lensRadius, 1e-4);
    EXPECT_NEAR(ray.origin.y, 273.0 + c.alongUp * camera.lensRadius, 1e-4);
    EXPECT_EQ(ray.origin.z, -800.0f);
    const Point hit = AtPlaneOfFocus(ray);
    EXPECT_NEAR(hit.x, 278.0, FOCUS_TOLERANCE);
    EXPECT_NEAR(hit.y, 273.0, FOCUS_TOLERANCE);
}

INSTANTIATE_TEST_SUITE_P(
    Draws, LensPointOf,
    // A first draw rounding to 1.0 as a float is a point on the rim.
    ::testing::Values(LensPointCase{"RimAtFirstRoundingToOne", FIRST_WORD_ROUNDING_TO_ONE, 0u, 1,
                                    0},
                      LensPointCase{"RimAtLargestWord", LARGEST_WORD, 0u, 1, 0},
                      LensPointCase{"RimQuarterTurn", LARGEST_WORD, 0x40000000u, 0, 1},
                      LensPointCase{"RimHalfTurn", LARGEST_WORD, 0x80000000u, -1, 0},
                      LensPointCase{"RimThreeQuarterTurn", LARGEST_WORD, 0xC0000000u, 0, -1},
                      LensPointCase{"HalfRadiusQuarterTurn", 0x40000000u, 0x40000000u, 0, 0.5},
                      LensPointCase{"QuarterRadiusHalfTurn", 0x10000000u, 0x80000000u, -0.25, 0}),
    CaseName());

TEST(GenerateRay, RimRadiusIsExactlyTheLensRadius) {
    const Camera camera = StartupCamera();
    // At angle 0 the lens point is eye + r right, computed in float.
    const Ray rim = ShootWith(camera, 0.5f, 0.5f, FIRST_WORD_ROUNDING_TO_ONE, 0u);
    EXPECT_EQ(rim.origin.x, 278.0f - camera.lensRadius);
    EXPECT_EQ(rim.origin.y, 273.0f);
    // A quarter of the unit range is half the radius (the square root keeps
    // the disk uniform by area), again exactly.
    const Ray half = ShootWith(camera, 0.5f, 0.5f, 0x40000000u, 0u);
    EXPECT_EQ(half.origin.x, 278.0f - camera.lensRadius * 0.5f);
}

TEST(GenerateRay, LensPointsAreUniformOverTheDiskInThePlaneOfTheEye) {
    const Camera camera = StartupCamera();
    MersenneTwister generator;
    generator.Seed(0);
    RandomStream random(generator);
    constexpr int RAYS = 100000;
    int innerHalf = 0;
    int quadrant[4] = {};
    for (int i = 0; i < RAYS; ++i) {
        const Ray ray = Shoot(camera, 0.5f, 0.5f, random);
        ASSERT_EQ(ray.origin.z, -800.0f)
            << "the lens lies in the plane through the eye across the view";
        const double dx = ray.origin.x - 278.0, dy = ray.origin.y - 273.0;
        const double distance = std::sqrt(dx * dx + dy * dy);
        // 3e-5: the rounding of eye + offset at these magnitudes.
        ASSERT_LE(distance, camera.lensRadius * (1 + 1e-6) + 3e-5) << "ray " << i;
        if (distance < camera.lensRadius / 2) ++innerHalf;
        ++quadrant[(dx > 0 ? 1 : 0) + (dy > 0 ? 2 : 0)];
    }
    // Uniform by area: a quarter of the points within half the radius, a
    // quarter in each quadrant. Each is a binomial share with standard
    // deviation sqrt(0.25 x 0.75 / 100000) = 0.00137; the bound is 5 of them.
    // Without the square root the inner share would be 0.5, with half a turn
    // for 2 pi two quadrants would be empty.
    EXPECT_NEAR(innerHalf / double(RAYS), 0.25, 0.0069);
    for (int q = 0; q < 4; ++q)
        EXPECT_NEAR(quadrant[q] / double(RAYS), 0.25, 0.0069) << "quadrant " << q;
}

// A camera turned off every axis, so each component of the basis takes part.
TEST(GenerateRay, ATiltedCameraFocusesOnItsOwnPlaneOfFocus) {
    Camera camera = StartupCamera();
    camera.eye = {100, 50, -300};
    camera.target = {180, 120, 200};
    camera.upHint = {0.3f, 1, 0.2f};
    camera.SetupBasis();
    const Vector3 &f = camera.forward, &r = camera.right, &up = camera.up;
    MersenneTwister generator;
    generator.Seed(0);
    RandomStream random(generator);
    for (const FocusCase c : {FocusCase{"Centre", 0.5f, 0.5f}, FocusCase{"TopLeft", 0.1f, 0.2f},
                              FocusCase{"BottomRight", 0.9f, 0.7f}}) {
        // The film point from the lens centre, and where its line meets the
        // plane of focus, in double precision.
        const double du = (c.u - 0.5) * camera.filmWidth, dv = (c.v - 0.5) * camera.filmHeight;
        const double px = camera.imageDistance * f.x + du * r.x - dv * up.x;
        const double py = camera.imageDistance * f.y + du * r.y - dv * up.y;
        const double pz = camera.imageDistance * f.z + du * r.z - dv * up.z;
        const double t = camera.focusDistance / (px * f.x + py * f.y + pz * f.z);
        const Point focus = {camera.eye.x + t * px, camera.eye.y + t * py, camera.eye.z + t * pz};
        for (int i = 0; i < 500; ++i) {
            const Ray ray = Shoot(camera, c.u, c.v, random);
            const double ox = ray.origin.x - camera.eye.x, oy = ray.origin.y - camera.eye.y,
                         oz = ray.origin.z - camera.eye.z;
            // 1e-4: the rounding of eye + offset at these magnitudes.
            ASSERT_NEAR(ox * f.x + oy * f.y + oz * f.z, 0.0, 1e-4)
                << "the lens lies across the view";
            ASSERT_LE(Length(ox, oy, oz), camera.lensRadius * (1 + 1e-6) + 1e-4);
            // Along the ray to the plane of focus.
            const double along = camera.focusDistance - (ox * f.x + oy * f.y + oz * f.z);
            const double s =
                along / (ray.direction.x * f.x + ray.direction.y * f.y + ray.direction.z * f.z);
            ASSERT_NEAR(ray.origin.x + s * ray.direction.x, focus.x, FOCUS_TOLERANCE) << i;
            ASSERT_NEAR(ray.origin.y + s * ray.direction.y, focus.y, FOCUS_TOLERANCE) << i;
            ASSERT_NEAR(ray.origin.z + s * ray.direction.z, focus.z, FOCUS_TOLERANCE) << i;
        }
    }
}

TEST(GenerateRay, TakesExactlyTwoDrawsAndLeavesWAlone) {
    const Camera camera = StartupCamera();
    MersenneTwister generator;
    generator.Seed(0);
    RandomStream random(generator, 1);
    for (int i = 0; i < 1000; ++i) {
        const uint64_t before = random.draws;
        const float u = (i % 512 + 0.5f) / 512, v = (i / 2 % 512 + 0.5f) / 512;
        const Ray ray = Shoot(camera, u, v, random);
        ASSERT_EQ(random.draws - before, 2u);
        ASSERT_EQ(ray.origin.w, ORIGIN_W);
        ASSERT_EQ(ray.direction.w, DIRECTION_W);
        ASSERT_NEAR(Length(ray.direction.x, ray.direction.y, ray.direction.z), 1.0, 1e-6);
    }
    // The block of one word per reservation leaves the generator exactly
    // 2000 positions on.
    EXPECT_EQ(generator.NextU32(), ReferenceWords(0, 2001)[2000]);
}

}  // namespace
