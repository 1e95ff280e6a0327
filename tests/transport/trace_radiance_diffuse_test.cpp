// The diffuse event: one light sample with its shadow ray, the light factor
// and its clamp, one bounce in a random direction with emission off, and the
// weighting of the two.

#include <numbers>

#include "tests/transport/trace_fixture.h"

namespace {

constexpr double LAMP_HEIGHT = 548.799f;
constexpr double LAMP_AREA = 130.0 * 105.0;
constexpr double HALF_PI = std::numbers::pi / 2;
constexpr Vector3 LAMP = {100, 90, 50};
constexpr Vector3 BACKGROUND = {0.25f, 0.4f, 0.5f};

// Light factor of a point straight under a lamp sample at distance h, as the
// estimator defines it (the lamp's cosine over the squared distance, times
// area / 2 pi), clamped to 1.
double LightFactor(double h) {
    return std::fmin(LAMP_AREA / (2 * std::numbers::pi * h * h), 1.0);
}

// The words of a diffuse hit at depth 0, in draw order: the event, the lamp
// entry (0.25: entry 0), the two barycentric weights, then theta and phi.
std::vector<uint32_t> DiffuseDraws(double f, double e, double u1, double u2) {
    return {0x80000000u, WordFor(0.25), WordFor(f), WordFor(e), WordFor(u1), WordFor(u2)};
}

// --- shadow ray and light factor ---------------------------------------------

// A floor point straight under the lamp sample q = 0.75 A + 0.125 B + 0.125 C of
// lamp entry 0, that is (229.25, 548.799, 240.125). The bounce (theta = pi/2,
// phi = 7 pi / 8) leaves at a low angle past the lamp's edge into the
// background. What lies between the floor and the lamp decides the direct term.
enum class Between { Nothing, DiffuseOccluder, AlmostALight, AnotherLight };

struct ShadowCase {
    const char* name;
    float floorHeight;
    Between between;
    Vector3 seenLight;  // Ce of the direct term, black when the lamp is hidden
};

class ShadowRay : public ::testing::TestWithParam<ShadowCase> {};

TEST_P(ShadowRay, LightsThePointOnlyThroughALight) {
    const ShadowCase c = GetParam();
    const Vector3 floorColour = {0.5f, 0.6f, 0.7f};
    const Vector3 centre = {229.25f, c.floorHeight, 240.125f};
    std::vector<ObjectDesc> room(RoomTable, RoomTable + 2);  // the two lamp triangles
    room.push_back(TriangleFacing(centre, {0, 1, 0}, 20, Diffuser(floorColour)));
    const Vector3 occluderCentre = {229.25f, 300, 240.125f};
    switch (c.between) {
        case Between::Nothing:
            break;
        case Between::DiffuseOccluder:
            room.push_back(
                TriangleFacing(occluderCentre, {0, -1, 0}, 2, Diffuser({0.7f, 0.7f, 0.7f})));
            break;
        case Between::AlmostALight:
            room.push_back(TriangleFacing(occluderCentre, {0, -1, 0}, 2,
                                          Weighted({100, 90, 50}, 0, 0, 0.001f, 0.999f)));
            break;
        case Between::AnotherLight:
            room.push_back(TriangleFacing(occluderCentre, {0, -1, 0}, 2, Emitter({1, 2, 3})));
            break;
    }
    TestScene scene;
    BuildRoomList(scene, room);
    ScriptedDraws draws(DiffuseDraws(0.125, 0.125, 0.5, 0.4375));
    const Traced traced =
        Trace(scene, draws.random, Point(centre.x, centre.y + 5, centre.z), Direction(0, -1, 0));
    EXPECT_TRUE(traced.result);
    EXPECT_EQ(traced.draws, 6u);

    const double g = LightFactor(LAMP_HEIGHT - c.floorHeight);
    const double cb = std::sin(7 * std::numbers::pi / 8);
    const double bounce = (1 - g) * cb;
    ExpectColourNear(traced.colour,
                     (g * c.seenLight.x + bounce * BACKGROUND.x) * floorColour.x * HALF_PI,
                     (g * c.seenLight.y + bounce * BACKGROUND.y) * floorColour.y * HALF_PI,
                     (g * c.seenLight.z + bounce * BACKGROUND.z) * floorColour.z * HALF_PI);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShadowRay,
    ::testing::Values(ShadowCase{"OpenToTheLamp", 0, Between::Nothing, LAMP},
                      ShadowCase{"DiffuseOccluder", 0, Between::DiffuseOccluder, {0, 0, 0}},
                      // A light is an emit weight of exactly 1.
                      ShadowCase{"AlmostALight", 0, Between::AlmostALight, {0, 0, 0}},
                      // The direct term takes the colour of the light the shadow ray meets.
                      ShadowCase{"AnotherLight", 0, Between::AnotherLight, {1, 2, 3}},
                      // 10 below the lamp the factor computes to about 21.7 and is
                      // clamped to 1, which weights the bounce by 0.
                      ShadowCase{"CloseUnderTheLamp", 538.799f, Between::Nothing, LAMP}),
    [](const auto& info) { return std::string(info.param.name); });

// A surface above the lamp sees its back: the factor would be negative and is
// 0, so there is no direct term however the shadow ray ends, and the bounce
// carries the full weight.
TEST(LightFactor, IsZeroBehindTheLamp) {
    std::vector<ObjectDesc> room(RoomTable, RoomTable + 2);
    room.push_back(TriangleFacing({229.25f, 560, 240.125f}, {0, 1, 0}, 20, Diffuser({1, 1, 1})));
    TestScene scene;
    BuildRoomList(scene, room);
    ScriptedDraws draws(DiffuseDraws(0.125, 0.125, 0.5, 0.4375));
    const Traced traced =
        Trace(scene, draws.random, Point(229.25f, 570, 240.125f), Direction(0, -1, 0));
    EXPECT_EQ(traced.draws, 6u);
    const double cb = std::sin(7 * std::numbers::pi / 8);
    ExpectColourNear(traced.colour, cb * BACKGROUND.x * HALF_PI, cb * BACKGROUND.y * HALF_PI,
                     cb * BACKGROUND.z * HALF_PI);
}

// A diffuse point exactly on the lamp's sample point: no direction to the
// light and a squared distance of 0. The light factor is taken as 0 (no direct
// light, the bounce with full weight), so the colour stays finite. The surface
// lies in the lamp's plane facing down, met from below at the lamp's corner
// (213, 548.799, 227), the sample for f = e = 0 of entry 0; the bounce
// (theta = pi/2, phi = 3 pi / 2) goes straight down into the background.
TEST(LightFactor, IsZeroForASampleOnTheHitPoint) {
    const float h = 548.799f;
    // Edges of 64 make the normal exactly (0, -1, 0), so the hit lands exactly
    // on the corner.
    std::vector<ObjectDesc> room = {{TRIANGLE,
                                     Diffuser({0.5f, 0.5f, 0.5f}),
                                     {200, h, 200},
                                     {200, h, 264},
                                     {264, h, 200},
                                     {0, 0, 0},
                                     0}};
    TestScene scene;
    BuildRoomList(scene, room);
    ScriptedDraws draws(DiffuseDraws(0, 0, 0.5, 0.75));
    const Traced traced = Trace(scene, draws.random, Point(213, 0, 227), Direction(0, 1, 0));
    EXPECT_TRUE(traced.result);
    EXPECT_EQ(traced.draws, 6u);
    ASSERT_TRUE(std::isfinite(traced.colour.x) && std::isfinite(traced.colour.y) &&
                std::isfinite(traced.colour.z));
    ExpectColourNear(traced.colour, BACKGROUND.x * 0.5 * HALF_PI, BACKGROUND.y * 0.5 * HALF_PI,
                     BACKGROUND.z * 0.5 * HALF_PI);
}

// The mirror sphere's top (368.5, 530, 351) taking its diffuse event, in a
// scene of the sphere and the lamp. The shadow ray and the bounce start 0.01
// off the sphere along their own directions, so both leave it: the lamp sample
// q of entry 0 (229.25, 548.799, 240.125) is seen, and the bounce (theta = pi/4,
// phi = pi/2, up and towards +z, past the lamp's edge) meets nothing. Started
// inside, either ray would meet the sphere itself.
TEST(DiffuseOnASphere, ShadowRayAndBounceLeaveTheSphere) {
    TestScene scene;
    scene.mirrorSphereList.Build(MirrorSphereTable, MIRROR_SPHERE_TABLE_LENGTH);
    BuildRoomList(scene, std::vector<ObjectDesc>(RoomTable, RoomTable + 2));
    std::vector<uint32_t> words = DiffuseDraws(0.125, 0.125, 0.25, 0.25);
    words[0] = WordFor(0.875);  // the mirror's diffuse interval is [0.8, 1)
    ScriptedDraws draws(words);
    const Traced traced = Trace(scene, draws.random, Point(368.5f, 600, 351), Direction(0, -1, 0));
    EXPECT_TRUE(traced.result);
    EXPECT_EQ(traced.draws, 6u);

    const double v[3] = {229.25 - 368.5, LAMP_HEIGHT - 530, 240.125 - 351};
    const double s2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    const double cosine = v[1] / std::sqrt(s2);  // n = (0, 1, 0); the lamp's own cosine is the same
    const double g = cosine / s2 * LAMP_AREA / (2 * std::numbers::pi);
    ASSERT_LT(g, 1.0);
    const double cb = std::sin(std::numbers::pi / 4);
    const double mirror = 0.05f;
    ExpectColourNear(traced.colour,
                     (cosine * g * LAMP.x + (1 - g) * cb * BACKGROUND.x) * mirror * HALF_PI,
                     (cosine * g * LAMP.y + (1 - g) * cb * BACKGROUND.y) * mirror * HALF_PI,
                     (cosine * g * LAMP.z + (1 - g) * cb * BACKGROUND.z) * mirror * HALF_PI);
}

// --- the bounce ---------------------------------------------------------------

// A floor above the lamp (no direct light), met at (-100, 600, -100). With
// theta = pi/4 and phi = 5 pi / 4 the drawn direction (-0.5, -0.5, 0.707) points
// into the floor; negated it is (0.5, 0.5, -0.707), with cosine 0.5. A blocker
// placed along the negated direction stops the bounce; one placed along the
// direction mirrored in the floor, (-0.5, 0.5, 0.707), is passed by.
enum class Blocker { AlongNegated, AlongMirrored };

struct BounceCase {
    const char* name;
    int depth;
    Blocker where;
    bool emitter;  // an emitter is black to a bounce; a diffuse blocker at depth 2 is black too
    bool blocked;
};

class Bounce : public ::testing::TestWithParam<BounceCase> {};

TEST_P(Bounce, GoesIntoTheNormalsHemisphereByNegation) {
    const BounceCase c = GetParam();
    const Vector3 p = {-100, 600, -100};
    const Vector3 floorColour = {0.5f, 0.6f, 0.7f};
    const float r = 70.710678f;  // 50 along z
    const Material blockerMaterial = c.emitter ? Emitter({7, 7, 7}) : Diffuser({0.7f, 0.7f, 0.7f});
    const ObjectDesc blocker = c.where == Blocker::AlongNegated
                                   ? TriangleFacing({p.x + 0.5f * r, p.y + 0.5f * r, p.z - 50},
                                                    {0, 0, 1}, 10, blockerMaterial)
                                   : TriangleFacing({p.x - 0.5f * r, p.y + 0.5f * r, p.z + 50},
                                                    {0, 0, -1}, 10, blockerMaterial);
    TestScene scene;
    BuildRoomList(scene, {TriangleFacing(p, {0, 1, 0}, 300, Diffuser(floorColour)), blocker});
    std::vector<uint32_t> words = DiffuseDraws(0.125, 0.125, 0.25, 0.625);
    words.push_back(0x80000000u);  // the blocker's event
    ScriptedDraws draws(words);
    const Traced traced =
        Trace(scene, draws.random, Point(p.x, p.y + 100, p.z), Direction(0, -1, 0), c.depth);
    EXPECT_TRUE(traced.result);
    if (c.blocked) {
        ExpectColourEq(traced.colour, {0, 0, 0});
        EXPECT_EQ(traced.draws, 7u);
    } else {
        ExpectColourNear(traced.colour, 0.5 * BACKGROUND.x * floorColour.x * HALF_PI,
                         0.5 * BACKGROUND.y * floorColour.y * HALF_PI,
                         0.5 * BACKGROUND.z * floorColour.z * HALF_PI);
        EXPECT_EQ(traced.draws, 6u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Bounce,
    ::testing::Values(
        // Emission is off for the bounce, so the emitter it meets is black.
        BounceCase{"EmitterAlongNegated", 0, Blocker::AlongNegated, true, true},
        BounceCase{"EmitterAlongMirrored", 0, Blocker::AlongMirrored, true, false},
        // From depth 1 the bounce arrives at depth 2, where diffuse is black.
        BounceCase{"DiffuseAtDepthTwo", 1, Blocker::AlongNegated, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Over many samples of a surface with no direct light, each colour is
// cb × background × surface × pi/2, so the mean of cb is measured. theta
// uniform over [0, pi) and phi over [0, 2 pi) in world axes give E[cb] =
// E|sin theta| E|cos phi| = 4 / pi^2 for a normal along x or y, and E|cos theta|
// = 2 / pi along z; a direction uniform over the sphere would give 1/2 for
// all three. The second moments are 1/4 and 1/2.
struct MomentCase {
    const char* name;
    Vector3 normal;
    double mean, meanSquare;
};

class BounceMoments : public ::testing::TestWithParam<MomentCase> {};

TEST_P(BounceMoments, MatchTheDirectionDistribution) {
    const MomentCase c = GetParam();
    // Above the lamp, so the light factor is 0 wherever the surface faces.
    const Vector3 p = {0, 700, 0};
    TestScene scene;
    BuildRoomList(scene, {TriangleFacing(p, c.normal, 100, Diffuser({1, 1, 1}))});
    MersenneTwister generator;
    generator.Seed(2024);
    RandomStream random(generator);
    const Vector4 origin =
        Point(p.x + 10 * c.normal.x, p.y + 10 * c.normal.y, p.z + 10 * c.normal.z);
    const Vector4 direction = Direction(-c.normal.x, -c.normal.y, -c.normal.z);
    const int samples = 200000;
    const double unit = BACKGROUND.z * HALF_PI;
    double sum = 0, sumSquares = 0;
    for (int i = 0; i < samples; ++i) {
        const Traced traced = Trace(scene, random, origin, direction);
        ASSERT_EQ(traced.draws, 6u);
        const double cb = traced.colour.z / unit;
        sum += cb;
        sumSquares += cb * cb;
    }
    const double mean = sum / samples;
    const double meanSquare = sumSquares / samples;
    const double standardError = std::sqrt((c.meanSquare - c.mean * c.mean) / samples);
    EXPECT_NEAR(mean, c.mean, 6 * standardError);
    // cb^2 lies in [0, 1], so its standard deviation is at most 1/2.
    EXPECT_NEAR(meanSquare, c.meanSquare, 6 * 0.5 / std::sqrt(samples));
}

INSTANTIATE_TEST_SUITE_P(
    Normals, BounceMoments,
    ::testing::Values(
        MomentCase{"AlongX", {1, 0, 0}, 4 / (std::numbers::pi * std::numbers::pi), 0.25},
        MomentCase{"AlongY", {0, 1, 0}, 4 / (std::numbers::pi * std::numbers::pi), 0.25},
        MomentCase{"AlongMinusZ", {0, 0, -1}, 2 / std::numbers::pi, 0.5}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
