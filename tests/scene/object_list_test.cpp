/*
 * Builds object lists from the scene tables and from small hand-made ones, then checks what each
 * slot holds and what a ray query returns. A table goes through Build into an array of primitive
 * pointers; the tests read slots back through casts, or send rays whose distances can be worked
 * out by hand. A query that accepts nothing returns the limit it was given, which can look like a
 * hit at that distance, so the record is filled with a byte pattern beforehand and examined
 * afterwards. Distances are compared exactly; a tolerance is used only for components of normals.
 */
#include "scene/object_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "scene/scene_tables.h"

namespace {

// The cast is unchecked: the slot must be non-null and hold a triangle, so tests of doubtful slots
// look at the pointer or the type first.
const Triangle& TriangleAt(const ObjectList& list, int i) {
    return *static_cast<const Triangle*>(list.primitives[i]);
}
const Sphere& SphereAt(const ObjectList& list, int i) {
    return *static_cast<const Sphere*>(list.primitives[i]);
}

// A record filled with a byte pattern, to see that a query left it alone.
HitRecord Untouched() {
    HitRecord r;
    // memset covers the whole object, padding included, which lets IsUntouched compare raw bytes
    // instead of going field by field.
    std::memset(&r, 0xA5, sizeof r);
    return r;
}
bool IsUntouched(const HitRecord& r) {
    const HitRecord u = Untouched();
    return std::memcmp(&r, &u, sizeof r) == 0;
}

// Value initialisation zeroes whatever is not set here. The winding matters: the normal follows (c
// - a) x (b - a), so a = (0,0,0), b = (0,64,0), c = (64,0,0) faces +z.
ObjectDesc TriangleRecord(Vector3 a, Vector3 b, Vector3 c) {
    ObjectDesc r{};
    r.type = TRIANGLE;
    r.material.diffuse = 1.0f;
    r.vertex0 = a;
    r.vertex1 = b;
    r.vertex2 = c;
    return r;
}

TEST(ObjectListBuild, SlotsFollowTheTable) {
    ObjectList room;
    room.Build(RoomTable, ROOM_TABLE_LENGTH);
    ASSERT_EQ(room.length, ROOM_TABLE_LENGTH);
    for (int i = 0; i < ROOM_TABLE_LENGTH; ++i) {
        ASSERT_NE(room.primitives[i], nullptr);
        const Triangle& t = TriangleAt(room, i);
        EXPECT_EQ(t.type, TRIANGLE);
        const ObjectDesc& r = RoomTable[i];
        // The size is that of the table's three-component vertex, so only x, y and z are compared;
        // the w that Build adds is checked separately below, 1 for points and 0 for the normal.
        EXPECT_EQ(std::memcmp(&t.vertex0, &r.vertex0, sizeof r.vertex0), 0) << i;
        EXPECT_EQ(std::memcmp(&t.vertex1, &r.vertex1, sizeof r.vertex1), 0) << i;
        EXPECT_EQ(std::memcmp(&t.vertex2, &r.vertex2, sizeof r.vertex2), 0) << i;
        EXPECT_EQ(t.vertex0.w, 1.0f);
        EXPECT_EQ(t.vertex1.w, 1.0f);
        EXPECT_EQ(t.vertex2.w, 1.0f);
        EXPECT_EQ(t.normal.w, 0.0f);
    }
    ObjectList glass;
    glass.Build(GlassSphereTable, GLASS_SPHERE_TABLE_LENGTH);
    ASSERT_EQ(glass.length, 1);
    const Sphere& s = SphereAt(glass, 0);
    EXPECT_EQ(s.type, SPHERE);
    EXPECT_EQ(s.centre.x, 125.5f);
    EXPECT_EQ(s.centre.y, 100.0f);
    EXPECT_EQ(s.centre.z, 169.0f);
    EXPECT_EQ(s.centre.w, 1.0f);
    // The table gives a radius and the sphere keeps its square: 100 x 100 = 10000, exact in float.
    EXPECT_EQ(s.radiusSquared, 10000.0f);
}

TEST(ObjectListBuild, MaterialsAreCopiedBitForBit) {
    const struct {
        const ObjectDesc* table;
        int32_t n;
    } tables[] = {{RoomTable, ROOM_TABLE_LENGTH},
                  {TallBlockTable, TALL_BLOCK_TABLE_LENGTH},
                  {GlassSphereTable, GLASS_SPHERE_TABLE_LENGTH},
                  {MirrorSphereTable, MIRROR_SPHERE_TABLE_LENGTH}};
    for (const auto& t : tables) {
        ObjectList list;
        list.Build(t.table, t.n);
        for (int i = 0; i < t.n; ++i) {
            EXPECT_EQ(
                std::memcmp(&list.primitives[i]->material, &t.table[i].material, sizeof(Material)),
                0);
            // Only the first two room records, the lamp's halves, emit; every other record in the
            // four tables must not have an emit of exactly 1.
            EXPECT_EQ(list.primitives[i]->material.emit == 1.0f, t.table == RoomTable && i < 2);
        }
    }
}

struct NormalCase {
    const char* name;
    const ObjectDesc* table;
    int32_t n;
    int record;
    // Only the direction counts, since the test divides by the length. For block_front_8, (-49, 0,
    // -158) has length about 165.42, giving a normal of about (-0.296, 0, -0.955).
    double x, y, z;  // unnormalised, in double
};

class TriangleNormal : public ::testing::TestWithParam<NormalCase> {};

TEST_P(TriangleNormal, IsTheUnitCrossOfTheEdgesFromA) {
    const NormalCase c = GetParam();
    ObjectList list;
    list.Build(c.table, c.n);
    const Vector4 n = TriangleAt(list, c.record).normal;
    const double len = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    EXPECT_NEAR(n.x, c.x / len, 1e-6);
    EXPECT_NEAR(n.y, c.y / len, 1e-6);
    EXPECT_NEAR(n.z, c.z / len, 1e-6);
    EXPECT_EQ(n.w, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Scene, TriangleNormal,
    ::testing::Values(NormalCase{"lamp_0", RoomTable, 14, 0, 0, -1, 0},
                      NormalCase{"lamp_1", RoomTable, 14, 1, 0, -1, 0},
                      NormalCase{"floor_10", RoomTable, 14, 10, 0, 1, 0},
                      NormalCase{"floor_11", RoomTable, 14, 11, 0, 1, 0},
                      NormalCase{"front_wall_12", RoomTable, 14, 12, 0, 0, 1},
                      NormalCase{"front_wall_13", RoomTable, 14, 13, 0, 0, 1},
                      NormalCase{"block_top_0", TallBlockTable, 10, 0, 0, 1, 0},
                      NormalCase{"block_top_1", TallBlockTable, 10, 1, 0, 1, 0},
                      NormalCase{"block_front_8", TallBlockTable, 10, 8, -49, 0, -158},
                      NormalCase{"block_front_9", TallBlockTable, 10, 9, -49, 0, -158},
                      // The red wall leans: its two halves differ. (C - A) x (B - A) in double.
                      NormalCase{"red_wall_2", RoomTable, 14, 2, -548.8 * 559.2, 3.2 * 559.2,
                                 -3.2 * 548.8},
                      NormalCase{"red_wall_3", RoomTable, 14, 3, -548.8 * 559.2, 6.4 * 559.2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ObjectListBuild, DegenerateTriangleGetsTheZeroNormalAndIsNeverHit) {
    // The vertices lie on one line: the edges (1,2,3) and (2,4,6) have a cross product of exactly
    // zero. Dividing that by its own length would give NaN, so the zero normal has to be handled
    // as a case of its own.
    const ObjectDesc line = TriangleRecord({0, 0, 0}, {1, 2, 3}, {2, 4, 6});
    ObjectList list;
    list.Build(&line, 1);
    const Vector4 n = TriangleAt(list, 0).normal;
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.y, 0.0f);
    EXPECT_EQ(n.z, 0.0f);
    EXPECT_EQ(n.w, 0.0f);
    HitRecord record = Untouched();
    // The ray runs straight through the vertex (1,2,3), so the miss comes from the triangle having
    // no area and not from poor aim.
    EXPECT_EQ(list.NearestHit(FAR_DISTANCE, record, {1, 2, 10, 1}, {0, 0, -1, 0}), FAR_DISTANCE);
    EXPECT_TRUE(IsUntouched(record));
}

// A record of unknown kind leaves its slot empty; the query and the clean-up
// pass over it (under the sanitizers a wrong delete or a null dereference shows).
TEST(ObjectListBuild, UnknownTypeLeavesANullSlot) {
    ObjectDesc table[3] = {TriangleRecord({0, 0, 0}, {0, 1024, 0}, {1024, 0, 0}), {}, {}};
    table[1].type = 7;
    table[2].type = SPHERE;
    // The sphere's near surface is at z = -40, 45 away from the ray's origin at z = 5, so the
    // triangle at z = 0 wins with distance 5.
    table[2].centre = {100, 100, -50};
    table[2].radius = 10;
    ObjectList list;
    list.Build(table, 3);
    ASSERT_EQ(list.length, 3);
    EXPECT_NE(list.primitives[0], nullptr);
    EXPECT_EQ(list.primitives[1], nullptr);
    ASSERT_NE(list.primitives[2], nullptr);
    EXPECT_EQ(list.primitives[2]->type, SPHERE);
    HitRecord record = Untouched();
    EXPECT_EQ(list.NearestHit(FAR_DISTANCE, record, {100, 100, 5, 1}, {0, 0, -1, 0}), 5.0f);
    EXPECT_EQ(record.primitive, list.primitives[0]);
    // A bare head of unknown kind in a slot is skipped too. Build never makes
    // one, so Clear frees only the kinds Build makes: the test frees its own.
    Primitive stranger{};
    stranger.type = 7;
    list.primitives[1] = &stranger;
    record = Untouched();
    EXPECT_EQ(list.NearestHit(FAR_DISTANCE, record, {100, 100, 5, 1}, {0, 0, -1, 0}), 5.0f);
    EXPECT_EQ(record.primitive, list.primitives[0]);
    // The stranger lives on the stack, so its address must be out of the list before Clear runs.
    list.primitives[1] = nullptr;
    list.Clear();
    EXPECT_EQ(list.primitives, nullptr);
    EXPECT_EQ(list.length, 0);
}

TEST(ObjectListClear, EmptyListAndRepeatedClearAreSafe) {
    ObjectList list;
    list.Clear();
    EXPECT_EQ(list.primitives, nullptr);
    EXPECT_EQ(list.length, 0);
    list.Build(RoomTable, ROOM_TABLE_LENGTH);
    list.Clear();
    // The second call finds the null pointer and zero length the first one left, and must free
    // nothing again.
    list.Clear();
    EXPECT_EQ(list.primitives, nullptr);
    EXPECT_EQ(list.length, 0);
}

TEST(ObjectListNearestHit, EmptyListReturnsTheLimitAndLeavesTheRecord) {
    ObjectList list;
    HitRecord record = Untouched();
    EXPECT_EQ(list.NearestHit(123.5f, record, {278, 273, -800, 1}, {0, 0, 1, 0}), 123.5f);
    EXPECT_TRUE(IsUntouched(record));
    ObjectList built;
    // A count of 0 with a real table must behave like a list that was never built.
    built.Build(RoomTable, 0);
    EXPECT_EQ(built.NearestHit(123.5f, record, {278, 273, -800, 1}, {0, 0, 1, 0}), 123.5f);
    EXPECT_TRUE(IsUntouched(record));
}

TEST(ObjectListNearestHit, LimitIsExclusive) {
    ObjectList glass;
    glass.Build(GlassSphereTable, GLASS_SPHERE_TABLE_LENGTH);
    const Vector4 o = {125.5f, 100, -800, 1}, d = {0, 0, 1, 0};
    HitRecord record = Untouched();
    // The sphere's near surface is at z = 169 - 100 = 69, so the distance from z = -800 is 869,
    // equal to the limit. A hit would return the same number; only the untouched record shows that
    // it was refused.
    EXPECT_EQ(glass.NearestHit(869.0f, record, o, d), 869.0f);
    EXPECT_TRUE(IsUntouched(record));
    // The first limit is the very next float above 869, the tightest one that still admits the
    // hit.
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
    // The origin is the top of the sphere, y = 100 + 100. Going up, the ray's line crosses the
    // surface at -200 and 0; going down, at 0 and 200. In both cases 0 must be taken, neither
    // dropped as behind nor passed over for the far side.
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
    // Every ordered comparison with NaN is false. Accepting a distance because it is below the
    // limit turns NaN away, while skipping it because it is at or above the limit would let it in.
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
    // The tie must be exact for the query below to test slot order: with equal distances, a later
    // slot must not replace an earlier one.
    ASSERT_EQ(t1, t0);
    HitRecord record = Untouched();
    EXPECT_EQ(room.NearestHit(FAR_DISTANCE, record, o, d), t0);
    EXPECT_EQ(record.primitive, room.primitives[0]);
}

TEST(ObjectListNearestHit, LampHangsBelowTheCeiling) {
    ObjectList room;
    room.Build(RoomTable, ROOM_TABLE_LENGTH);
    HitRecord record = Untouched();
    // The lamp is only about 0.001 below the ceiling at 548.8. Floats of this size are about
    // 0.00006 apart, so the two distances stay distinct and the lamp wins.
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
    // The front wall at z = 0 has normal +z, the same way the ray travels, so it is met from
    // behind and ignored; otherwise the result would be 800.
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
    // The distances are 5, 3 and 4 in slot order: slot 1 replaces slot 0, then slot 2 must not
    // replace slot 1.
    EXPECT_EQ(list.NearestHit(FAR_DISTANCE, record, {8, 8, 5, 1}, {0, 0, -1, 0}), 3.0f);
    EXPECT_EQ(record.primitive, list.primitives[1]);
    EXPECT_EQ(record.point.z, 2.0f);
    // A limit of 4 still lets the nearest one in; a limit of 3 none.
    record = Untouched();
    EXPECT_EQ(list.NearestHit(4.0f, record, {8, 8, 5, 1}, {0, 0, -1, 0}), 3.0f);
    record = Untouched();
    // Here 3 is the limit handed back and not the hit at distance 3, as the untouched record
    // confirms.
    EXPECT_EQ(list.NearestHit(3.0f, record, {8, 8, 5, 1}, {0, 0, -1, 0}), 3.0f);
    EXPECT_TRUE(IsUntouched(record));
}

}  // namespace
