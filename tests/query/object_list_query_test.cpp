// ObjectList::NearestHit: the limit, ties, distance 0, NaN, the scene's edge
// cases, and the record left alone unless a primitive is accepted. It runs
// on the path the list was built for; the packed query's own comparisons
// with the reference are in packed_query_test.cpp.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "query/intersect_triangle.h"
#include "scene/object_list.h"
#include "scene/scene_tables.h"
#include "tests/support/object_records.h"

namespace {

// A record filled with a byte pattern, to see that a query left it alone.
HitRecord Untouched() {
    HitRecord r;
    std::memset(&r, 0xA5, sizeof r);
    return r;
}
bool IsUntouched(const HitRecord& r) {
    const HitRecord u = Untouched();
    return std::memcmp(&r, &u, sizeof r) == 0;
}

// A degenerate triangle carries the zero normal, so no ray meets it.
TEST(ObjectListNearestHit, DegenerateTriangleIsNeverHit) {
    const ObjectDesc line = TriangleRecord({0, 0, 0}, {1, 2, 3}, {2, 4, 6});
    ObjectList list;
    list.Build(&line, 1);
    HitRecord record = Untouched();
    EXPECT_EQ(list.NearestHit(FAR_DISTANCE, record, {1, 2, 10, 1}, {0, 0, -1, 0}), FAR_DISTANCE);
    EXPECT_TRUE(IsUntouched(record));
}

// An empty slot, and a bare head of unknown kind in a slot, are passed over
// (under the sanitizers a null dereference or a read as the wrong kind shows).
TEST(ObjectListNearestHit, EmptyAndUnknownSlotsArePassedOver) {
    const std::array<ObjectDesc, 3> table = TriangleUnknownSphere();
    ObjectList list;
    list.Build(table.data(), 3);
    ASSERT_EQ(list.primitives[1], nullptr);
    HitRecord record = Untouched();
    EXPECT_EQ(list.NearestHit(FAR_DISTANCE, record, {100, 100, 5, 1}, {0, 0, -1, 0}), 5.0f);
    EXPECT_EQ(record.primitive, list.primitives[0]);
    // Build never makes such a head, so Clear frees only the kinds Build
    // makes: the test frees its own.
    Primitive stranger{};
    stranger.type = 7;
    list.primitives[1] = &stranger;
    for (const SimdPath path : {SIMD_SCALAR, list.packed.simdPath}) {
        list.packed.simdPath = path;
        record = Untouched();
        EXPECT_EQ(list.NearestHit(FAR_DISTANCE, record, {100, 100, 5, 1}, {0, 0, -1, 0}), 5.0f);
        EXPECT_EQ(record.primitive, list.primitives[0]);
    }
    list.primitives[1] = nullptr;
}

TEST(ObjectListNearestHit, EmptyListReturnsTheLimitAndLeavesTheRecord) {
    ObjectList list;
    HitRecord record = Untouched();
    EXPECT_EQ(list.NearestHit(123.5f, record, {278, 273, -800, 1}, {0, 0, 1, 0}), 123.5f);
    EXPECT_TRUE(IsUntouched(record));
    ObjectList built;
    built.Build(RoomTable, 0);
    EXPECT_EQ(built.NearestHit(123.5f, record, {278, 273, -800, 1}, {0, 0, 1, 0}), 123.5f);
    EXPECT_TRUE(IsUntouched(record));
}

TEST(ObjectListNearestHit, LimitIsExclusive) {
    ObjectList glass;
    glass.Build(GlassSphereTable, GLASS_SPHERE_TABLE_LENGTH);
    const Vector4 o = {125.5f, 100, -800, 1}, d = {0, 0, 1, 0};
    HitRecord record = Untouched();
    EXPECT_EQ(glass.NearestHit(869.0f, record, o, d), 869.0f);
    EXPECT_TRUE(IsUntouched(record));
    for (const float limit : {std::nextafter(869.0f, 1e9f), 870.0f, FAR_DISTANCE}) {
        record = Untouched();
        EXPECT_EQ(glass.NearestHit(limit, record, o, d), 869.0f);
        EXPECT_EQ(record.primitive, glass.primitives[0]);
        EXPECT_EQ(record.point.z, 69.0f);
        EXPECT_NEAR(record.normal.z, -1.0f, 1e-6);
    }
}

TEST(ObjectListNearestHit, DistanceZeroIsAccepted) {
    ObjectList glass;
    glass.Build(GlassSphereTable, GLASS_SPHERE_TABLE_LENGTH);
    for (const float dy : {1.0f, -1.0f}) {
        HitRecord record = Untouched();
        EXPECT_EQ(glass.NearestHit(FAR_DISTANCE, record, {125.5f, 200, 169, 1}, {0, dy, 0, 0}),
                  0.0f);
        EXPECT_EQ(record.primitive, glass.primitives[0]);
        EXPECT_EQ(record.point.y, 200.0f);
        EXPECT_NEAR(record.normal.y, 1.0f, 1e-6);
    }
}

TEST(ObjectListNearestHit, NanIsNeverAccepted) {
    ObjectList glass;
    glass.Build(GlassSphereTable, GLASS_SPHERE_TABLE_LENGTH);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    HitRecord record = Untouched();
    // A NaN origin makes every distance NaN; the direction stays a unit one.
    EXPECT_EQ(glass.NearestHit(FAR_DISTANCE, record, {125.5f, nan, -800, 1}, {0, 0, 1, 0}),
              FAR_DISTANCE);
    EXPECT_TRUE(IsUntouched(record));
}

TEST(ObjectListNearestHit, SharedLampDiagonalGoesToTheEarlierSlot) {
    ObjectList room;
    room.Build(RoomTable, ROOM_TABLE_LENGTH);
    // Under the lamp's centre, on the diagonal the two lamp triangles share.
    const Vector4 o = {278, 0.01f, 279.5f, 1}, d = {0, 1, 0, 0};
    Vector4 n0, p0, n1, p1;
    const float t0 = IntersectTriangle(TriangleAt(room, 0), o, d, n0, p0);
    const float t1 = IntersectTriangle(TriangleAt(room, 1), o, d, n1, p1);
    ASSERT_EQ(t0, 548.799f - 0.01f);
    ASSERT_EQ(t1, t0);
    HitRecord record = Untouched();
    EXPECT_EQ(room.NearestHit(FAR_DISTANCE, record, o, d), t0);
    EXPECT_EQ(record.primitive, room.primitives[0]);
}

TEST(ObjectListNearestHit, LampHangsBelowTheCeiling) {
    ObjectList room;
    room.Build(RoomTable, ROOM_TABLE_LENGTH);
    HitRecord record = Untouched();
    EXPECT_EQ(room.NearestHit(FAR_DISTANCE, record, {240, 0.01f, 250, 1}, {0, 1, 0, 0}),
              548.799f - 0.01f);
    EXPECT_EQ(record.primitive, room.primitives[0]);
    EXPECT_EQ(record.point.y, 548.799f);
    EXPECT_EQ(record.point.w, 1.0f);
    EXPECT_EQ(record.normal.y, -1.0f);
    // Beside the lamp the same ray meets the ceiling.
    record = Untouched();
    EXPECT_EQ(room.NearestHit(FAR_DISTANCE, record, {100, 0.01f, 250, 1}, {0, 1, 0, 0}),
              548.8f - 0.01f);
    EXPECT_TRUE(record.primitive == room.primitives[8] || record.primitive == room.primitives[9]);
}

TEST(ObjectListNearestHit, CameraRayPassesThroughTheFrontWall) {
    ObjectList room;
    room.Build(RoomTable, ROOM_TABLE_LENGTH);
    HitRecord record = Untouched();
    // Only the back wall, 800 + 559.2 away, faces the ray.
    const float t = room.NearestHit(FAR_DISTANCE, record, {278, 273, -800, 1}, {0, 0, 1, 0});
    EXPECT_EQ(t, 559.2f + 800.0f);
    EXPECT_TRUE(record.primitive == room.primitives[6] || record.primitive == room.primitives[7]);
    // From inside, going towards the camera, the front wall is met.
    record = Untouched();
    EXPECT_EQ(room.NearestHit(FAR_DISTANCE, record, {278, 273, 100, 1}, {0, 0, -1, 0}), 100.0f);
    EXPECT_TRUE(record.primitive == room.primitives[12] || record.primitive == room.primitives[13]);
}

TEST(ObjectListNearestHit, NearerLaterSlotReplacesAndFartherDoesNot) {
    // Three parallel squares' halves facing +z at z = 0, 2, 1, met by a ray going down.
    const ObjectDesc table[3] = {TriangleRecord({0, 0, 0}, {0, 64, 0}, {64, 0, 0}),
                                 TriangleRecord({0, 0, 2}, {0, 64, 2}, {64, 0, 2}),
                                 TriangleRecord({0, 0, 1}, {0, 64, 1}, {64, 0, 1})};
    ObjectList list;
    list.Build(table, 3);
    HitRecord record = Untouched();
    EXPECT_EQ(list.NearestHit(FAR_DISTANCE, record, {8, 8, 5, 1}, {0, 0, -1, 0}), 3.0f);
    EXPECT_EQ(record.primitive, list.primitives[1]);
    EXPECT_EQ(record.point.z, 2.0f);
    // A limit of 4 still lets the nearest one in; a limit of 3 none.
    record = Untouched();
    EXPECT_EQ(list.NearestHit(4.0f, record, {8, 8, 5, 1}, {0, 0, -1, 0}), 3.0f);
    record = Untouched();
    EXPECT_EQ(list.NearestHit(3.0f, record, {8, 8, 5, 1}, {0, 0, -1, 0}), 3.0f);
    EXPECT_TRUE(IsUntouched(record));
}

}  // namespace
