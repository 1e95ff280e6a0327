// The packet query against NearestSurface's one-primitive-at-a-time
// reference, lane by lane and bit for bit: the distance, the primitive and,
// for a hit, the point and normal. Every packet mixes kinds of rays across
// its lanes, so a lane that took another lane's answer shows up too.

#include "query/packet_query.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "scene/scene_tables.h"
#include "tests/support/long_form.h"

namespace {

struct TestRay {
    Vector4 origin, direction;
};

Vector4 At(float x, float y, float z) {
    return {x, y, z, 1.0f};
}
Vector4 Along(double x, double y, double z) {
    const double length = std::sqrt(x * x + y * y + z * z);
    return {static_cast<float>(x / length), static_cast<float>(y / length),
            static_cast<float>(z / length), 0.0f};
}
Vector4 Toward(const Vector4& from, const Vector3& to) {
    return Along(double{to.x} - from.x, double{to.y} - from.y, double{to.z} - from.z);
}

// Rays of many kinds from one seeded generator; kind picks one.
class Rays {
public:
    static constexpr int KINDS = 7;

    explicit Rays(uint32_t seed) : random(seed) {}

    TestRay Next(int kind) {
        switch (kind) {
            case 0:  // bounces and shadow rays: anywhere in the room, any way
                return {InRoom(), AnyDirection()};
            case 1: {  // camera-like, through the front wall
                const Vector4 o = At(Uniform(200, 350), Uniform(200, 350), -800.0f);
                return {o, Toward(o, {Uniform(0, 556), Uniform(0, 549), 300.0f})};
            }
            case 2: {  // at a vertex or along an edge of a room or block triangle
                const ObjectDesc& t = AnyTriangle();
                const Vector3* v[3] = {&t.vertex0, &t.vertex1, &t.vertex2};
                const int e = static_cast<int>(random() % 3);
                const float s = random() % 3 == 0 ? 0.0f : Uniform(0, 1);
                const Vector3& p = *v[e];
                const Vector3& q = *v[(e + 1) % 3];
                const Vector3 target = {p.x + s * (q.x - p.x), p.y + s * (q.y - p.y),
                                        p.z + s * (q.z - p.z)};
                const Vector4 o = InRoom();
                return {o, Toward(o, target)};
            }
            case 3: {  // tangent to a sphere, or within a hair of it
                const ObjectDesc& s = random() % 2 ? GlassSphereTable[0] : MirrorSphereTable[0];
                const Vector4 u = AnyDirection();
                Vector4 w = AnyDirection();
                const float along = Dot3(u, w);  // w made perpendicular to u
                w = Along(w.x - along * u.x, w.y - along * u.y, w.z - along * u.z);
                const float r = s.radius * (1.0f + Uniform(-1e-6f, 1e-6f));
                const Vector3 touch = {s.centre.x + r * w.x, s.centre.y + r * w.y,
                                       s.centre.z + r * w.z};
                const float back = Uniform(1, 400);
                return {At(touch.x - back * u.x, touch.y - back * u.y, touch.z - back * u.z), u};
            }
            case 4: {  // from inside a sphere or from its surface
                const ObjectDesc& s = random() % 2 ? GlassSphereTable[0] : MirrorSphereTable[0];
                const Vector4 u = AnyDirection();
                const float r = s.radius * (random() % 2 ? 1.0f : Uniform(0, 1));
                return {At(s.centre.x + r * u.x, s.centre.y + r * u.y, s.centre.z + r * u.z),
                        AnyDirection()};
            }
            case 5: {  // leaving a surface point a ray of the room reached, as new rays do
                const TestRay seed = {InRoom(), AnyDirection()};
                HitRecord hit;
                NearestSurface(scene, seed.origin, seed.direction, hit);
                if (hit.primitive == nullptr) return seed;
                const float offset = random() % 2 ? 0.0f : 0.01f;
                const Vector4 d = AnyDirection();
                return {Point(hit.point + offset * hit.normal), d};
            }
            default: {  // grazing a wall: the direction's cosine near the facing gate
                const Vector4 o = InRoom();
                const float c = Uniform(-3e-5f, 1e-5f);
                const float s = std::sqrt(1.0f - c * c);
                const int axis = static_cast<int>(random() % 3);
                const float sign = random() % 2 ? 1.0f : -1.0f;
                Vector4 d = {0, 0, 0, 0};
                (&d.x)[axis] = sign * c;
                (&d.x)[(axis + 1) % 3] = s;
                return {o, d};
            }
        }
    }

    SceneLists scene{};  // for rays that start where another ray ended

private:
    float Uniform(float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(random);
    }
    Vector4 InRoom() { return At(Uniform(1, 548), Uniform(1, 547), Uniform(1, 558)); }
    Vector4 AnyDirection() {
        std::normal_distribution<double> g;
        return Along(g(random), g(random), g(random));
    }
    const ObjectDesc& AnyTriangle() {
        const uint32_t i = random() % (ROOM_TABLE_LENGTH + TALL_BLOCK_TABLE_LENGTH);
        return i < ROOM_TABLE_LENGTH ? RoomTable[i] : TallBlockTable[i - ROOM_TABLE_LENGTH];
    }

    std::mt19937 random;
};

std::string Describe(const TestRay& r) {
    char text[200];
    std::snprintf(text, sizeof text, "origin (%a, %a, %a) direction (%a, %a, %a)", r.origin.x,
                  r.origin.y, r.origin.z, r.direction.x, r.direction.y, r.direction.z);
    return text;
}

bool SameBits(const void* a, const void* b, size_t size) {
    return std::memcmp(a, b, size) == 0;
}

class PacketQuery : public ::testing::TestWithParam<SimdPath> {
protected:
    void SetUp() override {
        if (!SimdPathAvailable(GetParam()))
            GTEST_SKIP() << "this build or processor lacks the path";
        lanes = PacketLanes(GetParam());
    }

    void BuildProgramScene() {
        room.Build(RoomTable, ROOM_TABLE_LENGTH);
        tallBlock.Build(TallBlockTable, TALL_BLOCK_TABLE_LENGTH);
        glassSphere.Build(GlassSphereTable, GLASS_SPHERE_TABLE_LENGTH);
        mirrorSphere.Build(MirrorSphereTable, MIRROR_SPHERE_TABLE_LENGTH);
        BuildPacketScene(packetScene, Lists());
    }
    // The lists on the scalar path, where NearestSurface is the reference
    // query itself.
    SceneLists Lists() {
        for (ObjectList* list : {&room, &tallBlock, &glassSphere, &mirrorSphere})
            list->packed.simdPath = SIMD_SCALAR;
        return {&glassSphere, &mirrorSphere, &room, &tallBlock};
    }

    // One packet of rays (as many as it has lanes) against the reference.
    // NearestSurface on the scalar path, asked through the packed query itself:
    // NearestSurface asserts unit directions in debug builds, and the odd
    // rays here have none.
    float ReferenceSurface(const TestRay& r, HitRecord& record) {
        const SceneLists s = Lists();
        const ObjectList* const lists[4] = {s.glassSphereList, s.mirrorSphereList, s.roomList,
                                            s.tallBlockList};
        record.primitive = nullptr;
        return NearestHitPacked(lists, 4, FAR_DISTANCE, record, r.origin, r.direction);
    }

    ::testing::AssertionResult SameAsReference(const std::vector<TestRay>& packet) {
        RayPacket rays;
        for (int i = 0; i < lanes; ++i) SetLaneRay(rays, i, packet[i].origin, packet[i].direction);
        PacketHits hits;
        NearestInPacket(packetScene, GetParam(), rays, hits);
        for (int i = 0; i < lanes; ++i) {
            const TestRay& r = packet[i];
            HitRecord expected, actual;
            const float t = ReferenceSurface(r, expected);
            LaneHitRecord(packetScene, hits, i, r.origin, r.direction, actual);
            const bool same =
                expected.primitive == actual.primitive &&
                SameBits(&t, &hits.distance[i], sizeof t) &&
                (expected.primitive == nullptr ||
                 (SameBits(&expected.point, &actual.point, sizeof expected.point) &&
                  SameBits(&expected.normal, &actual.normal, sizeof expected.normal)));
            if (!same)
                return ::testing::AssertionFailure()
                       << "lane " << i << " " << Describe(r) << ": reference distance " << t
                       << (expected.primitive ? " (hit)" : " (miss)") << ", packet "
                       << hits.distance[i] << (actual.primitive ? " (hit)" : " (miss)");
        }
        return ::testing::AssertionSuccess();
    }

    int lanes = 0;
    ObjectList room, tallBlock, glassSphere, mirrorSphere;
    PacketScene packetScene;
};

TEST_P(PacketQuery, EveryLaneMatchesTheReferenceOnMixedRays) {
    BuildProgramScene();
    Rays maker(7);
    maker.scene = Lists();
    std::vector<TestRay> packet(lanes);
    // An eighth of the rounds under a sanitizer, whose run is for the memory
    // checks of each path.
    constexpr int ROUNDS = UNDER_SANITIZER ? 5000 : 40000;
    int hits = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        for (int i = 0; i < lanes; ++i) packet[i] = maker.Next((round + i) % Rays::KINDS);
        ASSERT_TRUE(SameAsReference(packet)) << "round " << round;
        for (const TestRay& r : packet) {
            HitRecord h;
            NearestSurface(Lists(), r.origin, r.direction, h);
            hits += h.primitive != nullptr;
        }
    }
    // Mostly hits, some misses: both kinds of answer were compared.
    EXPECT_GT(hits, ROUNDS * lanes / 2);
    EXPECT_LT(hits, ROUNDS * lanes);
}

TEST_P(PacketQuery, OddDirectionsMatchTheReference) {
    BuildProgramScene();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<TestRay> odd = {
        {At(278, 273, 300), {0, 0, 0, 0}},             // no direction at all
        {At(278, 273, 300), {nan, 0, 0, 0}},           // NaN
        {At(278, 273, 300), {inf, 0, 0, 0}},           // infinite
        {At(278, 273, 300), {-inf, 0, 0, 0}},          // infinite, at a wall square to it
        {At(278, 273, 300), {0, 3e38f, 0, 0}},         // finite, but o + t d overflows
        {At(278, 273, 300), {0, 1, 0, 0}},             // straight up at the lamp
        {At(278, 548.799f, 280), {0, -1, 0, 0}},       // leaving the lamp's plane
        {At(278, 548.799f, 280), {0, 1, 0, 0}},        // into the lamp from above: its back
        {At(125.5f, 100, 169), {0, 0, 1, 0}},          // from the glass sphere's centre
        {At(0, 0, 0), Along(1, 1, 1)},                 // from a corner of the room
        {At(278, 273, -800), Along(0, 0, 1)},          // the camera's axis
        {At(nan, 0, 0), Along(0, 0, 1)},               // a NaN origin
        {At(1e30f, 1e30f, 1e30f), Along(-1, -1, -1)},  // very far away
    };
    std::vector<TestRay> packet(lanes);
    for (size_t first = 0; first < odd.size(); ++first) {
        for (int i = 0; i < lanes; ++i) packet[i] = odd[(first + i) % odd.size()];
        EXPECT_TRUE(SameAsReference(packet));
    }
}

// Equal distances in different lists and slots: the first in search order
// wins, as asking the lists in turn keeps it.
TEST_P(PacketQuery, TiesGoToTheEarlierListAndSlot) {
    const ObjectDesc floor = RoomTable[10];
    std::vector<ObjectDesc> twice = {floor, floor};
    room.Build(twice.data(), 2);
    tallBlock.Build(&floor, 1);
    glassSphere.Build(GlassSphereTable, 1);
    mirrorSphere.Build(GlassSphereTable, 1);
    BuildPacketScene(packetScene, Lists());
    std::vector<TestRay> packet(lanes);
    for (int i = 0; i < lanes; ++i) {
        // Down at the floor and through the sphere, from different heights.
        packet[i] = i % 2 ? TestRay{At(480.0f + i, 300.0f + i, 60.0f), Along(0, -1, 0)}
                          : TestRay{At(125.5f, 300.0f + i, 169.0f), Along(0, -1, 0)};
    }
    ASSERT_TRUE(SameAsReference(packet));
    RayPacket rays;
    for (int i = 0; i < lanes; ++i) SetLaneRay(rays, i, packet[i].origin, packet[i].direction);
    PacketHits hits;
    NearestInPacket(packetScene, GetParam(), rays, hits);
    EXPECT_EQ(packetScene.primitives[hits.item[0]], glassSphere.primitives[0]);
    EXPECT_EQ(packetScene.primitives[hits.item[1]], room.primitives[0]);
}

// Empty lists, an empty slot and a record of an unknown kind are passed over.
TEST_P(PacketQuery, EmptySlotsAndUnknownKindsAreNeverHit) {
    std::vector<ObjectDesc> records(RoomTable, RoomTable + ROOM_TABLE_LENGTH);
    records[10].type = static_cast<PrimitiveType>(7);  // the floor, unknown
    room.Build(records.data(), ROOM_TABLE_LENGTH);
    BuildPacketScene(packetScene, Lists());
    EXPECT_EQ(packetScene.items.size(), static_cast<size_t>(ROOM_TABLE_LENGTH - 1));
    Rays maker(11);
    std::vector<TestRay> packet(lanes);
    for (int round = 0; round < 2000; ++round) {
        for (int i = 0; i < lanes; ++i) packet[i] = maker.Next(i % 2);
        ASSERT_TRUE(SameAsReference(packet)) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, PacketQuery, ::testing::ValuesIn(SIMD_PATHS),
                         [](const auto& info) { return SimdPathName(info.param); });

TEST(PacketPaths, SixteenLanesOnAvx512AndEightOnTheOthers) {
    EXPECT_EQ(PacketLanes(SIMD_SCALAR), 8);
    EXPECT_EQ(PacketLanes(SIMD_SSE2), 8);
    EXPECT_EQ(PacketLanes(SIMD_AVX2), 8);
    EXPECT_EQ(PacketLanes(SIMD_AVX512), 16);
}

}  // namespace
