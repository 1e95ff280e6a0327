#pragma once

// What the estimator's tests share: a generator whose next words the test
// writes down, small scenes of a test's own (or the program's), and one traced
// sample with the number of draws it took.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "sampling/light_table.h"
#include "sampling/mersenne_twister.h"
#include "sampling/random_stream.h"
#include "scene/object_list.h"
#include "scene/scene_lists.h"
#include "scene/scene_tables.h"
#include "tests/support/generator_fixtures.h"
#include "transport/trace_radiance.h"

// The word that draws the unit value u; u must be a multiple of 2^-32.
inline uint32_t WordFor(double u) {
    return static_cast<uint32_t>(u * 4294967296.0);
}

// A stream whose draws are the given words, in order. A path that draws more
// than the script holds gets 0.5 from then on; the tests count draws, so such
// a path shows up as a wrong count rather than as a quiet guess.
struct ScriptedDraws {
    explicit ScriptedDraws(const std::vector<uint32_t>& words) : random(generator, 1) {
        const size_t given = std::min(words.size(), static_cast<size_t>(MersenneTwister::N));
        const std::vector<uint32_t> state =
            UntemperedWords(std::vector<uint32_t>(words.begin(), words.begin() + given));
        std::copy(state.begin(), state.end(), generator.state);
        const uint32_t half = UntemperedWords({0x80000000u})[0];
        std::fill(generator.state + given, generator.state + MersenneTwister::N, half);
        generator.index = 0;
    }
    MersenneTwister generator;
    RandomStream random;
};

// Four lists in the estimator's search order and the lamp of the room table.
// A test fills the lists it needs; the others stay empty.
struct TestScene {
    TestScene() { lights.Build(RoomTable); }
    SceneLists Lists() const {
        return {&glassSphereList, &mirrorSphereList, &roomList, &tallBlockList};
    }
    ObjectList glassSphereList;
    ObjectList mirrorSphereList;
    ObjectList roomList;
    ObjectList tallBlockList;
    LightTable lights;
    std::vector<ObjectDesc> roomRecords;  // a custom room list's records, kept alive
};

inline void BuildProgramScene(TestScene& scene) {
    scene.roomList.Build(RoomTable, ROOM_TABLE_LENGTH);
    scene.tallBlockList.Build(TallBlockTable, TALL_BLOCK_TABLE_LENGTH);
    scene.glassSphereList.Build(GlassSphereTable, GLASS_SPHERE_TABLE_LENGTH);
    scene.mirrorSphereList.Build(MirrorSphereTable, MIRROR_SPHERE_TABLE_LENGTH);
}

inline void BuildRoomList(TestScene& scene, std::vector<ObjectDesc> records) {
    scene.roomRecords = std::move(records);
    scene.roomList.Build(scene.roomRecords.data(), static_cast<int32_t>(scene.roomRecords.size()));
}

inline Material Emitter(Vector3 colour) {
    return {colour, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
}
inline Material Diffuser(Vector3 colour) {
    return {colour, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
}
inline Material Weighted(Vector3 colour, float reflect, float refract, float diffuse, float emit) {
    return {colour, 0.0f, reflect, refract, diffuse, emit};
}

// A triangle around centre that can be hit only by rays travelling against
// normal (a unit vector). It covers at least a disc of 0.7 × size about the
// centre.
inline ObjectDesc TriangleFacing(Vector3 centre, Vector3 normal, float size, Material material) {
    // t1 any unit vector across the normal, t2 = n × t1, so t1 × t2 = n; with
    // C - A along t1 and B - A along t2 the triangle's normal (C - A) × (B - A)
    // is n.
    const double n[3] = {normal.x, normal.y, normal.z};
    const double helper[3] = {std::fabs(n[0]) < 0.9 ? 1.0 : 0.0, std::fabs(n[0]) < 0.9 ? 0.0 : 1.0,
                              0.0};
    double t1[3] = {helper[1] * n[2] - helper[2] * n[1], helper[2] * n[0] - helper[0] * n[2],
                    helper[0] * n[1] - helper[1] * n[0]};
    const double length = std::sqrt(t1[0] * t1[0] + t1[1] * t1[1] + t1[2] * t1[2]);
    for (double& c : t1) c /= length;
    const double t2[3] = {n[1] * t1[2] - n[2] * t1[1], n[2] * t1[0] - n[0] * t1[2],
                          n[0] * t1[1] - n[1] * t1[0]};
    const double s = size;
    const double c[3] = {centre.x, centre.y, centre.z};
    double a[3], b[3], cc[3];
    for (int i = 0; i < 3; ++i) {
        a[i] = c[i] - s * (t1[i] + t2[i]);
        cc[i] = a[i] + 3.0 * s * t1[i];
        b[i] = a[i] + 3.0 * s * t2[i];
    }
    auto v = [](const double* p) {
        return Vector3{static_cast<float>(p[0]), static_cast<float>(p[1]),
                       static_cast<float>(p[2])};
    };
    return {TRIANGLE, material, v(a), v(b), v(cc), {0.0f, 0.0f, 0.0f}, 0.0f};
}

inline Vector4 Point(float x, float y, float z) {
    return {x, y, z, 1.0f};
}
inline Vector4 Direction(double x, double y, double z) {
    const double length = std::sqrt(x * x + y * y + z * z);
    return {static_cast<float>(x / length), static_cast<float>(y / length),
            static_cast<float>(z / length), 0.0f};
}

struct Traced {
    Vector3 colour;
    bool result;
    uint64_t draws;
};

inline Traced Trace(const TestScene& scene, RandomStream& random, const Vector4& origin,
                    const Vector4& direction, int depth = 0, int flags = 0) {
    const float nan = std::nanf("");
    Traced traced = {{nan, nan, nan}, false, 0};
    const uint64_t before = random.draws;
    traced.result = TraceRadiance(traced.colour, origin, direction, depth, flags, scene.Lists(),
                                  scene.lights, random);
    traced.draws = random.draws - before;
    return traced;
}

// Colours compared channel by channel to a relative tolerance.
inline void ExpectColourNear(const Vector3& actual, double r, double g, double b,
                             double relative = 1e-5) {
    EXPECT_NEAR(actual.x, r, std::fabs(r) * relative + 1e-12) << "red";
    EXPECT_NEAR(actual.y, g, std::fabs(g) * relative + 1e-12) << "green";
    EXPECT_NEAR(actual.z, b, std::fabs(b) * relative + 1e-12) << "blue";
}

inline void ExpectColourEq(const Vector3& actual, const Vector3& expected) {
    EXPECT_EQ(actual.x, expected.x) << "red";
    EXPECT_EQ(actual.y, expected.y) << "green";
    EXPECT_EQ(actual.z, expected.z) << "blue";
}
