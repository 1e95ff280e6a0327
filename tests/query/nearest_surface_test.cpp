#include "query/nearest_surface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "scene/scene_tables.h"

namespace {

// The four lists of the scene, built from the tables as the program builds them.
struct Scene : ::testing::Test {
    ObjectList room, tallBlock, glassSphere, mirrorSphere;
    SceneLists lists{};

    void SetUp() override {
        room.Build(RoomTable, ROOM_TABLE_LENGTH);
        tallBlock.Build(TallBlockTable, TALL_BLOCK_TABLE_LENGTH);
        glassSphere.Build(GlassSphereTable, GLASS_SPHERE_TABLE_LENGTH);
        mirrorSphere.Build(MirrorSphereTable, MIRROR_SPHERE_TABLE_LENGTH);
        lists = {&glassSphere, &mirrorSphere, &room, &tallBlock};
    }

    // A record with a stale primitive, as a caller's would look after an earlier query.
    HitRecord Stale() const {
        HitRecord r;
        std::memset(&r, 0x5A, sizeof r);
        r.primitive = room.primitives[3];
        return r;
    }
};

TEST_F(Scene, CameraRayMeetsTheBlockFaceBehindTheFrontWall) {
    HitRecord record = Stale();
    const float t = NearestSurface(lists, {278, 273, -800, 1}, {0, 0, 1, 0}, record);
    ASSERT_EQ(record.primitive, tallBlock.primitives[8]);
    const double z = 296.0 - 49.0 * 13.0 / 158.0;
    EXPECT_NEAR(t, 800.0 + z, 2.5e-4);
    EXPECT_EQ(record.point.x, 278.0f);
    EXPECT_EQ(record.point.y, 273.0f);
    EXPECT_NEAR(record.point.z, z, 2.5e-4);
    EXPECT_EQ(record.point.w, 1.0f);
    const double len = std::hypot(49.0, 158.0);
    EXPECT_NEAR(record.normal.x, -49.0 / len, 1e-6);
    EXPECT_EQ(record.normal.y, 0.0f);
    EXPECT_NEAR(record.normal.z, -158.0 / len, 1e-6);
    EXPECT_EQ(record.normal.w, 0.0f);
}

TEST_F(Scene, GlassSphereInFrontOfTheBackWall) {
    HitRecord record = Stale();
    EXPECT_EQ(NearestSurface(lists, {125.5f, 100, -800, 1}, {0, 0, 1, 0}, record), 869.0f);
    EXPECT_EQ(record.primitive, glassSphere.primitives[0]);
    EXPECT_EQ(record.point.z, 69.0f);
    EXPECT_NEAR(record.normal.z, -1.0f, 1e-6);
}

TEST_F(Scene, FromInsideTheBlockUpToTheMirrorSphere) {
    // The block's top faces up, so a ray from inside passes it and meets the
    // mirror sphere's lowest point.
    HitRecord record = Stale();
    EXPECT_EQ(NearestSurface(lists, {368.5f, 165, 351, 1}, {0, 1, 0, 0}, record), 165.0f);
    EXPECT_EQ(record.primitive, mirrorSphere.primitives[0]);
    EXPECT_EQ(record.point.x, 368.5f);
    EXPECT_EQ(record.point.y, 330.0f);
    EXPECT_EQ(record.point.z, 351.0f);
    EXPECT_NEAR(record.normal.y, -1.0f, 1e-6);
}

TEST_F(Scene, LampBeforeTheCeiling) {
    HitRecord record = Stale();
    EXPECT_EQ(NearestSurface(lists, {240, 0.01f, 250, 1}, {0, 1, 0, 0}, record), 548.799f - 0.01f);
    EXPECT_EQ(record.primitive, room.primitives[0]);
    EXPECT_EQ(record.primitive->material.emit, 1.0f);
}

TEST_F(Scene, LookingAwayFromTheRoomMeetsNothing) {
    HitRecord record = Stale();
    EXPECT_EQ(NearestSurface(lists, {278, 273, -800, 1}, {0, 0, -1, 0}, record), FAR_DISTANCE);
    EXPECT_EQ(record.primitive, nullptr);
}

// Where a sphere touches the floor or the block's top, a ray from inside the
// sphere meets both at the same distance; the sphere's list is asked first
// and keeps it.
struct TieCase {
    const char* name;
    Vector4 origin;
    bool glass;  // else the mirror sphere
    bool room;   // else the block
};

class SceneTie : public Scene, public ::testing::WithParamInterface<TieCase> {};

TEST_P(SceneTie, SphereWinsAtEqualDistance) {
    const TieCase c = GetParam();
    const Vector4 d = {0, -1, 0, 0};
    const ObjectList& sphereList = c.glass ? glassSphere : mirrorSphere;
    const ObjectList& flatList = c.room ? room : tallBlock;
    HitRecord alone = Stale();
    const float sphereT = sphereList.NearestHit(FAR_DISTANCE, alone, c.origin, d);
    const float flatT = flatList.NearestHit(FAR_DISTANCE, alone, c.origin, d);
    ASSERT_EQ(sphereT, flatT) << "the case must be a tie";
    HitRecord record = Stale();
    EXPECT_EQ(NearestSurface(lists, c.origin, d, record), sphereT);
    EXPECT_EQ(record.primitive, sphereList.primitives[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Touching, SceneTie,
    ::testing::Values(TieCase{"glass_on_the_floor", {125.5f, 50, 169, 1}, true, true},
                      TieCase{"mirror_on_the_block", {368.5f, 380, 351, 1}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// One and the same triangle in several lists: the first list in the order
// glass, mirror, room, block keeps it.
class SearchOrder : public ::testing::TestWithParam<int> {};

TEST_P(SearchOrder, FirstListAskedWinsTies) {
    ObjectDesc record{};
    record.type = TRIANGLE;
    record.vertex0 = {0, 0, 0};
    record.vertex1 = {0, 64, 0};
    record.vertex2 = {64, 0, 0};
    ObjectList lists[4];  // in search order
    const int mask = GetParam();
    for (int i = 0; i < 4; ++i)
        if (mask & (1 << i)) lists[i].Build(&record, 1);
    const SceneLists scene = {&lists[0], &lists[1], &lists[2], &lists[3]};
    HitRecord hit{};
    EXPECT_EQ(NearestSurface(scene, {8, 8, 5, 1}, {0, 0, -1, 0}, hit), 5.0f);
    int first = 0;
    while (!(mask & (1 << first))) ++first;
    EXPECT_EQ(hit.primitive, lists[first].primitives[0]);
}

// Named by the lists that hold the triangle, in search order.
std::string SubsetName(const ::testing::TestParamInfo<int>& info) {
    const char* const names[4] = {"glass", "mirror", "room", "block"};
    std::string name;
    for (int i = 0; i < 4; ++i) {
        if ((info.param >> i & 1) == 0) continue;
        if (!name.empty()) name += '_';
        name += names[i];
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Subsets, SearchOrder, ::testing::Range(1, 16), SubsetName);

// A nearer surface in a later list still replaces an earlier list's hit.
TEST(SearchOrderDistance, LaterListNearerReplaces) {
    ObjectDesc far{}, near{};
    far.type = near.type = TRIANGLE;
    far.vertex0 = {0, 0, 0};
    far.vertex1 = {0, 64, 0};
    far.vertex2 = {64, 0, 0};
    near = far;
    near.vertex0.z = near.vertex1.z = near.vertex2.z = 1;
    for (int nearList = 0; nearList < 4; ++nearList) {
        ObjectList lists[4];
        for (int i = 0; i < 4; ++i) lists[i].Build(i == nearList ? &near : &far, 1);
        const SceneLists scene = {&lists[0], &lists[1], &lists[2], &lists[3]};
        HitRecord hit{};
        EXPECT_EQ(NearestSurface(scene, {8, 8, 5, 1}, {0, 0, -1, 0}, hit), 4.0f);
        EXPECT_EQ(hit.primitive, lists[nearList].primitives[0]);
        EXPECT_EQ(hit.point.z, 1.0f);
    }
}

// Lists on the scalar path answer through their reference query, whatever
// their packed form holds: here the room's packed form is emptied, so the
// SIMD paths no longer see the room at all, and the scalar path still does.
TEST_F(Scene, TheScalarPathIsTheReferenceQuery) {
    const Vector4 origin = {240, 0.01f, 250, 1};
    const Vector4 up = {0, 1, 0, 0};
    room.packed = PackedList{};
    HitRecord fast = Stale();
    if (room.packed.simdPath != SIMD_SCALAR) {
        EXPECT_EQ(NearestSurface(lists, origin, up, fast), FAR_DISTANCE);
        EXPECT_EQ(fast.primitive, nullptr);
    }
    for (ObjectList* list : {&room, &tallBlock, &glassSphere, &mirrorSphere})
        list->packed.simdPath = SIMD_SCALAR;
    HitRecord slow = Stale();
    EXPECT_EQ(NearestSurface(lists, origin, up, slow), 548.799f - 0.01f);
    EXPECT_EQ(slow.primitive, room.primitives[0]);
}

// A direction that is not of unit length breaks the sphere test's premise;
// debug builds stop there rather than answer wrongly.
TEST_F(Scene, DebugBuildsRefuseADirectionThatIsNotUnit) {
    const Vector4 origin = {278, 273, -800, 1};
    for (const Vector4& direction :
         {Vector4{0, 0, 2, 0}, Vector4{0, 0, 0, 0}, Vector4{0, 0.5f, 0.5f, 0}}) {
        HitRecord record;
        EXPECT_DEBUG_DEATH(NearestSurface(lists, origin, direction, record), "unit length");
        EXPECT_DEBUG_DEATH(room.NearestHit(FAR_DISTANCE, record, origin, direction), "unit length");
    }
}

// Both workers ask the same lists at once; neither may disturb the other
// (and under ThreadSanitizer no query may write shared state).
TEST_F(Scene, TwoThreadsAskTheSameListsAtOnce) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> x(0.0f, 549.6f), y(0.0f, 548.8f), z(0.0f, 559.2f);
    std::normal_distribution<float> g;
    struct Query {
        Vector4 origin, direction;
        float t;
        HitRecord record;
    };
    std::vector<Query> queries(20000);
    for (Query& q : queries) {
        q.origin = {x(random), y(random), z(random), 1.0f};
        q.direction = Normalize3(Vector4{g(random), g(random), g(random), 0.0f});
        q.t = NearestSurface(lists, q.origin, q.direction, q.record);
    }
    int mismatches[2] = {0, 0};
    auto work = [&](int id) {
        for (int round = 0; round < 5; ++round) {
            for (const Query& q : queries) {
                HitRecord record;
                const float t = NearestSurface(lists, q.origin, q.direction, record);
                if (t != q.t || record.primitive != q.record.primitive ||
                    (record.primitive != nullptr &&
                     std::memcmp(&record, &q.record, sizeof record) != 0))
                    ++mismatches[id];
            }
        }
    };
    std::thread first(work, 0), second(work, 1);
    first.join();
    second.join();
    EXPECT_EQ(mismatches[0], 0);
    EXPECT_EQ(mismatches[1], 0);
}

}  // namespace
