// The packed fast path against the one-primitive-at-a-time reference, bit
// for bit: the returned distance and the whole record (normal, point,
// primitive, or the record left as it was), on millions of random rays of
// several kinds and on the nearest-hit edge cases, on every SIMD path this
// build and processor have. (The scalar path is the reference query itself.)
// The packed query is called directly: it must match the reference on any
// ray, where NearestSurface and ObjectList::NearestHit assert unit
// directions in debug builds.

#include "query/packed_query.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "query/intersect_sphere.h"
#include "query/intersect_triangle.h"
#include "scene/scene_lists.h"
#include "scene/scene_tables.h"
#include "tests/support/long_form.h"

namespace {

struct Ray {
    Vector4 origin, direction;
};

// The search chain over the reference query, written out as the lists are
// meant to be asked.
float ReferenceSurface(const SceneLists& s, const Vector4& o, const Vector4& d, HitRecord& record) {
    record.primitive = nullptr;
    float t = s.glassSphereList->NearestHitReference(FAR_DISTANCE, record, o, d);
    t = s.mirrorSphereList->NearestHitReference(t, record, o, d);
    t = s.roomList->NearestHitReference(t, record, o, d);
    return s.tallBlockList->NearestHitReference(t, record, o, d);
}

HitRecord Pattern() {
    HitRecord r;
    std::memset(&r, 0x3C, sizeof r);
    return r;
}

// The paths held against the reference, named for the test names.
const auto FAST_PATHS = ::testing::Values(SIMD_SSE2, SIMD_AVX2, SIMD_AVX512);

std::string PathPart(SimdPath path) {
    return std::string(SimdPathName(path)) + "_";
}

// The packed query over the scene's four lists, as NearestSurface asks it.
float PackedSurface(const SceneLists& s, const Vector4& o, const Vector4& d, HitRecord& record) {
    const ObjectList* const lists[4] = {s.glassSphereList, s.mirrorSphereList, s.roomList,
                                        s.tallBlockList};
    record.primitive = nullptr;
    return NearestHitPacked(lists, 4, FAR_DISTANCE, record, o, d);
}

// The packed query over one list.
float PackedHit(const ObjectList& list, float maxDistance, HitRecord& record, const Vector4& o,
                const Vector4& d) {
    const ObjectList* self = &list;
    return NearestHitPacked(&self, 1, maxDistance, record, o, d);
}

bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
bool SameBits(const HitRecord& a, const HitRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string Describe(const Ray& r) {
    char text[200];
    std::snprintf(text, sizeof text, "origin (%a, %a, %a, %a) direction (%a, %a, %a, %a)",
                  r.origin.x, r.origin.y, r.origin.z, r.origin.w, r.direction.x, r.direction.y,
                  r.direction.z, r.direction.w);
    return text;
}

Vector4 Point(Vector3 v) {
    return {v.x, v.y, v.z, 1.0f};
}
Vector4 Direction(float x, float y, float z) {
    const Vector3 n = Normalize3(Vector3{x, y, z});
    return {n.x, n.y, n.z, 0.0f};
}

// Every kind of ray the comparison uses, drawn from one seeded generator.
class RayMaker {
public:
    explicit RayMaker(uint32_t seed) : random(seed) {
        for (const ObjectDesc* table : {RoomTable, TallBlockTable}) {
            const int n = table == RoomTable ? ROOM_TABLE_LENGTH : TALL_BLOCK_TABLE_LENGTH;
            for (int i = 0; i < n; ++i) triangles.push_back(table[i]);
        }
    }

    float Uniform(float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(random);
    }
    Vector4 RandomDirection() {
        std::normal_distribution<float> g;
        return Direction(g(random), g(random), g(random));
    }
    Vector4 InsideRoom() {
        return {Uniform(0, 549.6f), Uniform(0, 548.8f), Uniform(0, 559.2f), 1.0f};
    }
    Vector4 Around() {
        return {Uniform(-1500, 2000), Uniform(-1500, 2000), Uniform(-1500, 2000), 1.0f};
    }
    Vector4 Toward(const Vector4& from, const Vector4& to) {
        return Direction(to.x - from.x, to.y - from.y, to.z - from.z);
    }
    const ObjectDesc& AnyTriangle() { return triangles[random() % triangles.size()]; }
    Vector4 OnEdge(const ObjectDesc& t) {
        const Vector3* v[3] = {&t.vertex0, &t.vertex1, &t.vertex2};
        const int e = static_cast<int>(random() % 3);
        const Vector3 &p = *v[e], &q = *v[(e + 1) % 3];
        const float s = Uniform(0, 1);
        return {p.x + s * (q.x - p.x), p.y + s * (q.y - p.y), p.z + s * (q.z - p.z), 1.0f};
    }
    Vector4 Vertex(const ObjectDesc& t) {
        const Vector3* v[3] = {&t.vertex0, &t.vertex1, &t.vertex2};
        return Point(*v[random() % 3]);
    }
    Vector4 OnFace(const ObjectDesc& t) {
        float a = Uniform(0, 1), b = Uniform(0, 1);
        if (a + b > 1) a = 1 - a, b = 1 - b;
        const Vector3 &p = t.vertex0, &q = t.vertex1, &r = t.vertex2;
        return {p.x + a * (q.x - p.x) + b * (r.x - p.x), p.y + a * (q.y - p.y) + b * (r.y - p.y),
                p.z + a * (q.z - p.z) + b * (r.z - p.z), 1.0f};
    }

    Ray Next(int kind) {
        switch (kind) {
            case 0:
                return {InsideRoom(), RandomDirection()};  // bounces and shadow rays
            case 1: {                                      // from outside, aimed in
                const Vector4 o = Around();
                return {o, Toward(o, InsideRoom())};
            }
            case 2: {  // camera-like
                const Vector4 o = {278.0f + Uniform(-60, 60), 273.0f + Uniform(-60, 60), -800.0f,
                                   1.0f};
                return {o, Toward(o, {Uniform(0, 556), Uniform(0, 548.8f), 300.0f, 1.0f})};
            }
            case 3: {  // through a point on an edge of the scene
                const Vector4 o = random() % 2 ? InsideRoom() : Around();
                return {o, Toward(o, OnEdge(AnyTriangle()))};
            }
            case 4: {  // through a vertex
                const Vector4 o = random() % 2 ? InsideRoom() : Around();
                return {o, Toward(o, Vertex(AnyTriangle()))};
            }
            case 5: {  // along an edge, starting on it
                const ObjectDesc& t = AnyTriangle();
                const Vector4 a = OnEdge(t);
                const Vector3* v[3] = {&t.vertex0, &t.vertex1, &t.vertex2};
                const Vector3& p = *v[random() % 3];
                return {a, Toward(a, Point(p))};
            }
            case 6: {  // grazing a triangle's plane, denom around the gate
                const ObjectDesc& t = AnyTriangle();
                const Vector3 n =
                    Normalize3(Cross3(Vector3{t.vertex2.x - t.vertex0.x, t.vertex2.y - t.vertex0.y,
                                              t.vertex2.z - t.vertex0.z},
                                      Vector3{t.vertex1.x - t.vertex0.x, t.vertex1.y - t.vertex0.y,
                                              t.vertex1.z - t.vertex0.z}));
                const Vector4 target = OnFace(t);
                const Vector4 along = Toward(OnFace(t), target);
                const float tilt = Uniform(-3e-5f, 1e-5f);
                const Vector4 d =
                    Direction(along.x + tilt * n.x, along.y + tilt * n.y, along.z + tilt * n.z);
                const float back = Uniform(0, 300);
                return {{target.x - back * d.x, target.y - back * d.y, target.z - back * d.z, 1.0f},
                        d};
            }
            case 7: {  // starting on a face: distance 0 from its front, or leaving it
                const Vector4 o = OnFace(AnyTriangle());
                return {o, RandomDirection()};
            }
            case 8: {  // at a sphere: tangent, from inside, from its surface
                const ObjectDesc& s = random() % 2 ? GlassSphereTable[0] : MirrorSphereTable[0];
                const Vector4 d = RandomDirection();
                const float r = s.radius * Uniform(0, 1.0001f);
                const Vector4 u = RandomDirection();
                const Vector4 o = {s.centre.x + r * u.x, s.centre.y + r * u.y, s.centre.z + r * u.z,
                                   1.0f};
                return {o, d};
            }
            case 9: {  // a direction not quite of unit length
                Ray ray = Next(static_cast<int>(random() % 9));
                const float scale =
                    random() % 4 == 0 ? Uniform(0.25f, 4.0f) : 1.0f + Uniform(-1e-3f, 1e-3f);
                ray.direction = {ray.direction.x * scale, ray.direction.y * scale,
                                 ray.direction.z * scale, 0.0f};
                return ray;
            }
            default: {  // odd w: carried along, never looked at
                Ray ray = Next(static_cast<int>(random() % 9));
                ray.origin.w = Uniform(-2, 2);
                ray.direction.w = Uniform(-2, 2);
                return ray;
            }
        }
    }

    static constexpr int KINDS = 11;

private:
    std::mt19937 random;
    std::vector<ObjectDesc> triangles;
};

// One list's query against its reference, from the given limit.
::testing::AssertionResult SameList(const ObjectList& list, float maxDistance, const Ray& ray) {
    HitRecord fast = Pattern(), reference = Pattern();
    const float tf = PackedHit(list, maxDistance, fast, ray.origin, ray.direction);
    const float tr = list.NearestHitReference(maxDistance, reference, ray.origin, ray.direction);
    if (SameBits(tf, tr) && SameBits(fast, reference)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << Describe(ray) << " limit " << maxDistance << ": fast " << tf << " reference " << tr;
}

class PackedList : public ::testing::TestWithParam<SimdPath> {
protected:
    void SetUp() override {
        if (!SimdPathAvailable(GetParam()))
            GTEST_SKIP() << SimdPathName(GetParam()) << " is not available here";
        room.Build(RoomTable, ROOM_TABLE_LENGTH);
        tallBlock.Build(TallBlockTable, TALL_BLOCK_TABLE_LENGTH);
        glassSphere.Build(GlassSphereTable, GLASS_SPHERE_TABLE_LENGTH);
        mirrorSphere.Build(MirrorSphereTable, MIRROR_SPHERE_TABLE_LENGTH);
        for (ObjectList* list : {&room, &tallBlock, &glassSphere, &mirrorSphere})
            list->packed.simdPath = GetParam();
        scene = {&glassSphere, &mirrorSphere, &room, &tallBlock};
    }

    // NearestSurface against the reference chain; on a mismatch, says which ray.
    ::testing::AssertionResult SameSurface(const Ray& ray) const {
        HitRecord fast = Pattern(), reference = Pattern();
        const float tf = PackedSurface(scene, ray.origin, ray.direction, fast);
        const float tr = ReferenceSurface(scene, ray.origin, ray.direction, reference);
        if (SameBits(tf, tr) && SameBits(fast, reference)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << Describe(ray) << ": fast " << tf << " reference " << tr;
    }

    ObjectList room, tallBlock, glassSphere, mirrorSphere;
    SceneLists scene{};
};

TEST_P(PackedList, NearestSurfaceMatchesTheReferenceOnRandomRays) {
    RayMaker maker(20240601u + static_cast<uint32_t>(GetParam()));
    // Two million rays; an eighth of them under a sanitizer, whose run is
    // for the memory checks of each path.
    constexpr int RAYS = UNDER_SANITIZER ? 1 << 18 : 1 << 21;
    int failures = 0;
    for (int i = 0; i < RAYS && failures < 10; ++i) {
        const Ray ray = maker.Next(i % RayMaker::KINDS);
        const auto same = SameSurface(ray);
        if (!same) ++failures;
        EXPECT_TRUE(same) << "kind " << i % RayMaker::KINDS;
    }
}

TEST_P(PackedList, EachListMatchesTheReferenceAtItsLimit) {
    // The limit decides acceptance: exactly a hit's distance excludes it, the
    // next float up lets it in.
    RayMaker maker(7u + static_cast<uint32_t>(GetParam()));
    // An eighth of the rays under a sanitizer, as above.
    constexpr int RAYS = UNDER_SANITIZER ? 1 << 14 : 1 << 17;
    int failures = 0;
    for (int i = 0; i < RAYS && failures < 10; ++i) {
        const Ray ray = maker.Next(i % RayMaker::KINDS);
        for (const ObjectList* list : {&glassSphere, &mirrorSphere, &room, &tallBlock}) {
            HitRecord r = Pattern();
            const float t = list->NearestHitReference(FAR_DISTANCE, r, ray.origin, ray.direction);
            for (const float limit : {FAR_DISTANCE, t, std::nextafter(t, 1e30f),
                                      std::nextafter(t, 0.0f), 0.0f, maker.Uniform(0, 2000)}) {
                const auto same = SameList(*list, limit, ray);
                if (!same) ++failures;
                EXPECT_TRUE(same);
            }
        }
    }
}

// Rays no scene produces, but the answer must still be the reference's.
TEST_P(PackedList, OddValuesMatchTheReference) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const std::vector<Ray> rays = {
        {{278, 273, 100, 1}, {0, 0, 0, 0}},
        {{278, 273, 100, 1}, {nan, 0, 1, 0}},
        {{nan, 273, 100, 1}, {0, 0, 1, 0}},
        {{278, 273, 100, 1}, {inf, 0, 0, 0}},
        {{278, 273, 100, 1}, {-inf, inf, 0, 0}},
        {{inf, 273, 100, 1}, {-1, 0, 0, 0}},
        {{1e30f, 1e30f, 1e30f, 1}, Direction(-1, -1, -1)},
        {{-1e20f, 273, 279, 1}, {1, 0, 0, 0}},
        {{278, 273, 100, 1}, {tiny, tiny, -tiny, 0}},
        {{278, 273, 100, 1}, {1e20f, 0, 1e20f, 0}},
        {{125.5f, 100, 169, 1}, {0, 0, 0, 0}},  // inside the glass sphere, no direction
        {{278, 273, 100, 1}, {-0.0f, -0.0f, -1, 0}},
    };
    for (const Ray& ray : rays) {
        EXPECT_TRUE(SameSurface(ray));
        for (const ObjectList* list : {&glassSphere, &mirrorSphere, &room, &tallBlock}) {
            EXPECT_TRUE(SameList(*list, FAR_DISTANCE, ray));
            EXPECT_TRUE(SameList(*list, inf, ray));
            EXPECT_TRUE(SameList(*list, nan, ray));
        }
    }
}

TEST_P(PackedList, EdgeCasesMatchTheReference) {
    const std::vector<Ray> rays = {
        {{240, 0.01f, 250, 1}, {0, 1, 0, 0}},     // the lamp below the ceiling
        {{278, 0.01f, 279.5f, 1}, {0, 1, 0, 0}},  // the lamp's shared diagonal
        {{278, 273, -800, 1}, {0, 0, 1, 0}},      // through the front wall to the block
        {{278, 273, -800, 1}, {0, 0, -1, 0}},     // away from the room
        {{125.5f, 100, -800, 1}, {0, 0, 1, 0}},   // the glass sphere at 869
        {{125.5f, 200, 169, 1}, {0, 1, 0, 0}},    // on the sphere's top, distance 0
        {{125.5f, 200, 169, 1}, {0, -1, 0, 0}},
        {{10, 200, 169, 1}, {1, 0, 0, 0}},           // tangent
        {{125.5f, 100, 169, 1}, {1, 0, 0, 0}},       // from the centre
        {{125.5f, 100, 400, 1}, {0, 0, 1, 0}},       // sphere behind
        {{368.5f, 165, 351, 1}, {0, 1, 0, 0}},       // inside the block, up to the mirror sphere
        {{125.5f, 50, 169, 1}, {0, -1, 0, 0}},       // glass sphere and floor at one distance
        {{368.5f, 380, 351, 1}, {0, -1, 0, 0}},      // mirror sphere and block top at one distance
        {{278, 273, 0, 1}, {0, 0, -1, 0}},           // on the front wall, leaving it
        {{278, 0, 200, 1}, {0, -1, 0, 0}},           // on the floor, going down into it
        {{278, 0, 200, 1}, {0.6f, -0.0f, 0.8f, 0}},  // along the floor
        // On the glass sphere's side, tangent: t = -b - 0, whose zero takes
        // its sign from b's, which the direction's zeros decide.
        {{225.5f, 100, 169, 1}, {-0.0f, -1, -0.0f, 0}},
        {{225.5f, 100, 169, 1}, {0.0f, 1, 0.0f, 0}},
    };
    for (const Ray& ray : rays) {
        EXPECT_TRUE(SameSurface(ray));
        for (const ObjectList* list : {&glassSphere, &mirrorSphere, &room, &tallBlock}) {
            HitRecord r = Pattern();
            const float t = list->NearestHitReference(FAR_DISTANCE, r, ray.origin, ray.direction);
            for (const float limit : {FAR_DISTANCE, t, std::nextafter(t, 1e30f), 869.0f})
                EXPECT_TRUE(SameList(*list, limit, ray));
        }
    }
    // An empty list, built from no records or never built.
    ObjectList empty, none;
    empty.Build(RoomTable, 0);
    for (const Ray& ray : rays) {
        EXPECT_TRUE(SameList(empty, FAR_DISTANCE, ray));
        EXPECT_TRUE(SameList(none, 123.0f, ray));
    }
}

// Lists the scene does not have: spheres and triangles mixed in one list,
// repeated primitives (ties inside a list), empty and unknown slots, a
// degenerate triangle, and more triangles than the packets of one sweep.
TEST_P(PackedList, MixedAndLongListsMatchTheReference) {
    std::mt19937 random(99);
    std::uniform_real_distribution<float> coordinate(0.0f, 560.0f);
    std::vector<ObjectDesc> table;
    for (int i = 0; i < 24; ++i) table.push_back(RoomTable[i % ROOM_TABLE_LENGTH]);
    table.push_back(GlassSphereTable[0]);
    table.push_back(TallBlockTable[3]);
    table.push_back(GlassSphereTable[0]);  // the same sphere again: a tie
    table.push_back(MirrorSphereTable[0]);
    ObjectDesc unknown{};
    unknown.type = 5;
    table.push_back(unknown);
    ObjectDesc line = RoomTable[0];
    line.vertex2 = {2 * line.vertex1.x - line.vertex0.x, 2 * line.vertex1.y - line.vertex0.y,
                    2 * line.vertex1.z - line.vertex0.z};
    table.push_back(line);
    for (int i = 0; i < 400; ++i) {
        ObjectDesc t{};
        t.type = TRIANGLE;
        t.vertex0 = {coordinate(random), coordinate(random), coordinate(random)};
        t.vertex1 = {coordinate(random), coordinate(random), coordinate(random)};
        t.vertex2 = {coordinate(random), coordinate(random), coordinate(random)};
        table.push_back(t);
        if (i % 50 == 0) table.push_back(table[table.size() - 1 - i % 7]);
    }
    ObjectList mixed;
    mixed.Build(table.data(), static_cast<int32_t>(table.size()));
    mixed.packed.simdPath = GetParam();
    ASSERT_GT(mixed.packed.packets.size(), 16u);
    RayMaker maker(5);
    constexpr int RAYS = UNDER_SANITIZER ? 1 << 12 : 1 << 15;  // an eighth under a sanitizer
    int failures = 0;
    for (int i = 0; i < RAYS && failures < 10; ++i) {
        const Ray ray = maker.Next(i % RayMaker::KINDS);
        for (const float limit : {FAR_DISTANCE, maker.Uniform(0, 800)}) {
            const auto same = SameList(mixed, limit, ray);
            if (!same) ++failures;
            EXPECT_TRUE(same);
        }
    }
}

// A triangle whose normal is exactly +z, so that denom is exactly the
// direction's z: the facing gate at -0.00001 itself, edges and vertices.
TEST_P(PackedList, GateEdgesAndVerticesMatchTheReference) {
    ObjectDesc flat{};
    flat.type = TRIANGLE;
    flat.vertex0 = {0, 0, 0};
    flat.vertex1 = {0, 1024, 0};
    flat.vertex2 = {1024, 0, 0};
    ObjectList list;
    list.Build(&flat, 1);
    list.packed.simdPath = GetParam();
    const float belowGate = std::nextafter(-0.00001f, -1.0f);
    const struct {
        Ray ray;
        bool hit;
    } cases[] = {
        {{{1, 1, 0.00001f, 1}, {1, 1, -0.00001f, 0}}, false},  // exactly at the gate
        {{{1, 1, 0.00001f, 1}, {1, 1, belowGate, 0}}, true},
        {{{1, 1, 0.00001f, 1}, {1, 0, 0, 0}}, false},
        {{{100, 100, 0, 1}, {0, 0, -1, 0}}, true},  // from the plane itself: t = -0
        {{{0, 512, 3, 1}, {0, 0, -1, 0}}, true},
        {{{512, 512, 3, 1}, {0, 0, -1, 0}}, true},
        {{{1024, 0, 3, 1}, {0, 0, -1, 0}}, true},
        {{{512.001f, 512, 3, 1}, {0, 0, -1, 0}}, false},
        {{{100, 100, -5, 1}, {0, 0, 1, 0}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(SameList(list, FAR_DISTANCE, c.ray));
        HitRecord r = Pattern();
        EXPECT_EQ(PackedHit(list, FAR_DISTANCE, r, c.ray.origin, c.ray.direction) < FAR_DISTANCE,
                  c.hit)
            << Describe(c.ray);
    }
}

// A sphere touching the triangle's plane from behind, met by one ray at
// exactly the same distance 5: the earlier slot wins, whichever kind it is.
TEST_P(PackedList, TiesBetweenKindsGoToTheEarlierSlot) {
    ObjectDesc flat{};
    flat.type = TRIANGLE;
    flat.vertex0 = {0, 0, 0};
    flat.vertex1 = {0, 1024, 0};
    flat.vertex2 = {1024, 0, 0};
    ObjectDesc ball{};
    ball.type = SPHERE;
    ball.centre = {100, 100, -10};
    ball.radius = 10;
    const Ray ray = {{100, 100, 5, 1}, {0, 0, -1, 0}};
    for (const bool triangleFirst : {true, false}) {
        const ObjectDesc table[2] = {triangleFirst ? flat : ball, triangleFirst ? ball : flat};
        ObjectList list;
        list.Build(table, 2);
        list.packed.simdPath = GetParam();
        Vector4 n, p;
        ASSERT_EQ(
            IntersectTriangle(*static_cast<const Triangle*>(list.primitives[triangleFirst ? 0 : 1]),
                              ray.origin, ray.direction, n, p),
            5.0f);
        ASSERT_EQ(
            IntersectSphere(*static_cast<const Sphere*>(list.primitives[triangleFirst ? 1 : 0]),
                            ray.origin, ray.direction, n, p),
            5.0f);
        EXPECT_TRUE(SameList(list, FAR_DISTANCE, ray));
        HitRecord r = Pattern();
        PackedHit(list, FAR_DISTANCE, r, ray.origin, ray.direction);
        EXPECT_EQ(r.primitive, list.primitives[0]);
    }
}

// Triangles stacked above one another, the ray straight down through them,
// so that each lane's distance and whether it contains the point are chosen
// by the case: the edge tests go a group of lanes at a time (four on SSE2,
// eight on AVX2, the whole packet on AVX-512), the group of the nearest
// candidate first, and the winner must still be the nearest candidate
// inside, the lowest slot among equal distances, wherever the groups and
// packets put them. Slots not named face away and are never
// candidates.
struct Layer {
    int slot;
    float z;      // the plane; the ray starts at z = 100
    bool inside;  // whether the ray passes through the triangle
};

struct StackCase {
    const char* name;
    std::vector<Layer> layers;
    int winner;  // -1 for none
};

void PrintTo(const StackCase& c, std::ostream* os) {
    *os << c.name;
}

class StackedTriangles : public ::testing::TestWithParam<std::tuple<SimdPath, StackCase>> {};

TEST_P(StackedTriangles, NearestInsideCandidateWins) {
    const SimdPath path = std::get<0>(GetParam());
    const StackCase& c = std::get<1>(GetParam());
    if (!SimdPathAvailable(path)) GTEST_SKIP() << SimdPathName(path) << " is not available here";
    std::vector<ObjectDesc> table(20);
    for (ObjectDesc& t : table) {  // faces down, away from the ray
        t.type = TRIANGLE;
        t.vertex0 = {0, 0, 10};
        t.vertex1 = {1024, 0, 10};
        t.vertex2 = {0, 1024, 10};
    }
    for (const Layer& layer : c.layers) {
        const float x = layer.inside ? 0.0f : 2000.0f;
        ObjectDesc& t = table[layer.slot];
        t.vertex0 = {x, 0, layer.z};
        t.vertex1 = {x, 1024, layer.z};
        t.vertex2 = {x + 1024, 0, layer.z};
    }
    ObjectList list;
    list.Build(table.data(), static_cast<int32_t>(table.size()));
    list.packed.simdPath = path;
    const Ray ray = {{100, 100, 100, 1}, {0, 0, -1, 0}};
    EXPECT_TRUE(SameList(list, FAR_DISTANCE, ray));
    HitRecord r = Pattern();
    PackedHit(list, FAR_DISTANCE, r, ray.origin, ray.direction);
    EXPECT_EQ(r.primitive, c.winner < 0 ? Pattern().primitive : list.primitives[c.winner]);
}

INSTANTIATE_TEST_SUITE_P(
    Groups, StackedTriangles,
    ::testing::Combine(
        FAST_PATHS,
        ::testing::Values(
            StackCase{"nearest_inside", {{2, 50, true}, {1, 40, true}}, 2},
            // The nearest misses; the next is in the same group of four.
            StackCase{"next_in_same_group", {{5, 50, false}, {6, 45, true}, {1, 60, false}}, 6},
            // The nearest misses, the next (in another group) misses, and
            // the one after is in the first group tested.
            StackCase{"back_to_a_tested_group",
                      {{5, 50, false}, {1, 45, false}, {6, 40, true}, {2, 30, true}},
                      6},
            // The same across groups of eight.
            StackCase{"back_to_a_tested_group_of_eight",
                      {{9, 50, false}, {1, 45, false}, {10, 40, true}, {2, 30, true}},
                      10},
            // Equal distances inside: the lower slot, in either order of groups.
            StackCase{"tie_lower_slot", {{7, 40, true}, {3, 40, true}, {6, 50, false}}, 3},
            StackCase{"tie_after_a_miss", {{3, 40, true}, {4, 40, true}, {1, 45, false}}, 3},
            // In the upper half of a packet (AVX2's second register), and
            // in the next packet.
            StackCase{"upper_half", {{1, 50, false}, {12, 45, true}, {9, 45, true}}, 9},
            StackCase{"next_packet", {{3, 50, false}, {17, 60, true}, {0, 20, true}}, 17},
            StackCase{"every_candidate_misses", {{0, 50, false}, {9, 40, false}}, -1},
            // At the origin's own plane (distance 0, accepted) and behind it.
            StackCase{"distance_zero", {{4, 100, true}, {0, 101, true}}, 4})),
    [](const auto& info) {
        return PathPart(std::get<0>(info.param)) + std::get<1>(info.param).name;
    });

// The same sphere in two lists met at the same distance: the earlier list
// keeps it, for every pair of lists in search order.
TEST_P(PackedList, TiesBetweenSpheresOfDifferentListsGoToTheEarlierList) {
    ObjectList lists[4];
    for (int first = 0; first < 4; ++first) {
        for (int second = first + 1; second < 4; ++second) {
            for (int i = 0; i < 4; ++i) {
                lists[i].Clear();
                if (i == first || i == second) {
                    lists[i].Build(GlassSphereTable, GLASS_SPHERE_TABLE_LENGTH);
                    lists[i].packed.simdPath = GetParam();
                }
            }
            const SceneLists tie = {&lists[0], &lists[1], &lists[2], &lists[3]};
            const Ray ray = {{125.5f, 100, -800, 1}, {0, 0, 1, 0}};
            HitRecord fast = Pattern(), reference = Pattern();
            const float tf = PackedSurface(tie, ray.origin, ray.direction, fast);
            const float tr = ReferenceSurface(tie, ray.origin, ray.direction, reference);
            EXPECT_TRUE(SameBits(tf, tr) && SameBits(fast, reference));
            EXPECT_EQ(fast.primitive, lists[first].primitives[0]) << first << " " << second;
        }
    }
}

// Two lists of one sphere each, asked first, are tested side by side: the
// nearer sphere wins, the first list's on a tie, and a sphere met from
// inside, touched at a tangent or lying behind is taken or passed over
// exactly as the reference does. first and second are the spheres' centres
// on the z axis, both of radius 10; the ray runs along +z from z = from.
struct SpherePairCase {
    const char* name;
    float first, second, from;
    float offAxis;  // the ray's x: 10 grazes both
    int winner;     // the list that keeps the hit, -1 for none
};

void PrintTo(const SpherePairCase& c, std::ostream* os) {
    *os << c.name;
}

class SpherePair : public ::testing::TestWithParam<std::tuple<SimdPath, SpherePairCase>> {};

TEST_P(SpherePair, MatchesTheReference) {
    const SimdPath path = std::get<0>(GetParam());
    const SpherePairCase& c = std::get<1>(GetParam());
    if (!SimdPathAvailable(path)) GTEST_SKIP() << SimdPathName(path) << " is not available here";
    ObjectList lists[4];
    for (int i = 0; i < 2; ++i) {
        ObjectDesc ball{};
        ball.type = SPHERE;
        ball.centre = {0, 0, i == 0 ? c.first : c.second};
        ball.radius = 10;
        lists[i].Build(&ball, 1);
        ASSERT_NE(lists[i].packed.loneSphere, nullptr);
    }
    lists[2].Build(RoomTable, ROOM_TABLE_LENGTH);
    for (ObjectList& list : lists) list.packed.simdPath = path;
    const SceneLists pair = {&lists[0], &lists[1], &lists[2], &lists[3]};
    const Ray ray = {{c.offAxis, 0, c.from, 1}, {0, 0, 1, 0}};
    HitRecord fast = Pattern(), reference = Pattern();
    const float tf = PackedSurface(pair, ray.origin, ray.direction, fast);
    const float tr = ReferenceSurface(pair, ray.origin, ray.direction, reference);
    EXPECT_TRUE(SameBits(tf, tr) && SameBits(fast, reference)) << Describe(ray);
    if (c.winner < 0) {
        EXPECT_TRUE(fast.primitive == nullptr || fast.primitive->type != SPHERE);
    } else {
        EXPECT_EQ(fast.primitive, lists[c.winner].primitives[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpherePair,
    ::testing::Combine(FAST_PATHS,
                       ::testing::Values(SpherePairCase{"first_nearer", 0, 40, -100, 0, 0},
                                         SpherePairCase{"second_nearer", 40, 0, -100, 0, 1},
                                         SpherePairCase{"same_sphere", 0, 0, -100, 0, 0},
                                         SpherePairCase{"from_inside_the_second", 40, 0, 5, 0, 1},
                                         SpherePairCase{"inside_both", 0, 5, 2, 0, 0},
                                         SpherePairCase{"first_behind", -40, 0, -20, 0, 1},
                                         SpherePairCase{"both_behind", -40, -70, 0, 0, -1},
                                         SpherePairCase{"tangent_to_both", 0, 40, -100, 10, 0},
                                         SpherePairCase{"past_both", 0, 40, -100, 10.5f, -1},
                                         SpherePairCase{"on_the_second", 40, 0, -10, 0, 1})),
    [](const auto& info) {
        return PathPart(std::get<0>(info.param)) + std::get<1>(info.param).name;
    });

// The tall block's list is skipped when the ray cannot reach its box before
// the best hit so far. Rays that only just reach the block (through its
// edges and corners, grazing its faces, from near and far) must still find
// exactly what the reference finds, with the room's hit as the limit.
TEST_P(PackedList, BlockBoxNeverHidesAHit) {
    ASSERT_TRUE(tallBlock.packed.bounds.usable);
    std::mt19937 random(11u + static_cast<uint32_t>(GetParam()));
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::normal_distribution<float> gauss;
    constexpr int RAYS = UNDER_SANITIZER ? 1 << 15 : 1 << 18;  // an eighth under a sanitizer
    int failures = 0;
    for (int i = 0; i < RAYS && failures < 10; ++i) {
        const ObjectDesc& face = TallBlockTable[random() % TALL_BLOCK_TABLE_LENGTH];
        const Vector3* v[3] = {&face.vertex0, &face.vertex1, &face.vertex2};
        const Vector3& p = *v[random() % 3];
        const Vector3& q = *v[random() % 3];
        const float s = unit(random);
        // A point on an edge (or a corner), pushed a little off it.
        const float push = (i % 4 == 0) ? 0.0f : gauss(random) * 0.01f;
        const Vector4 target = {p.x + s * (q.x - p.x) + push * gauss(random),
                                p.y + s * (q.y - p.y) + push * gauss(random),
                                p.z + s * (q.z - p.z) + push * gauss(random), 1.0f};
        const Vector4 d = Direction(gauss(random), gauss(random), gauss(random));
        const float back = (i % 3 == 0) ? unit(random) * 2.0f : unit(random) * 900.0f;
        const Ray ray = {
            {target.x - back * d.x, target.y - back * d.y, target.z - back * d.z, 1.0f}, d};
        const auto same = SameSurface(ray);
        if (!same) ++failures;
        EXPECT_TRUE(same);
        const auto alone = SameList(tallBlock, FAR_DISTANCE, ray);
        if (!alone) ++failures;
        EXPECT_TRUE(alone);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, PackedList, FAST_PATHS,
                         [](const auto& info) { return std::string(SimdPathName(info.param)); });

}  // namespace
