/*
 * Builds object lists from the scene tables and from small hand-made records, then reads the
 * resulting primitives back. Build turns record i into slot i, and the tests lean on that pairing:
 * they compare a slot with the record of the same index for geometry, normal and material. Normals
 * have a parameterised test that works out the expected direction in double. The last tests cover
 * an unknown record type and what Clear leaves behind, with and without a Build before it.
 */
#include "scene/object_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "scene/scene_tables.h"
#include "tests/support/object_records.h"

namespace {

// The cast is unchecked, so the caller must know that slot i holds a sphere; an empty slot would
// be dereferenced.
const Sphere& SphereAt(const ObjectList& list, int i) {
    return *static_cast<const Sphere*>(list.primitives[i]);
}

TEST(ObjectListBuild, SlotsFollowTheTable) {
    ObjectList room;
    room.Build(RoomTable, ROOM_TABLE_LENGTH);
    // A wrong length ends the test here, because the loop below indexes both the list and the
    // table up to this count.
    ASSERT_EQ(room.length, ROOM_TABLE_LENGTH);
    for (int i = 0; i < ROOM_TABLE_LENGTH; ++i) {
        ASSERT_NE(room.primitives[i], nullptr);
        const Triangle& t = TriangleAt(room, i);
        EXPECT_EQ(t.type, TRIANGLE);
        const ObjectDesc& r = RoomTable[i];
        // The size is that of the record's vertex, so only x, y and z are compared, bit for bit,
        // and w is checked on its own below.
        EXPECT_EQ(std::memcmp(&t.vertex0, &r.vertex0, sizeof r.vertex0), 0) << i;
        EXPECT_EQ(std::memcmp(&t.vertex1, &r.vertex1, sizeof r.vertex1), 0) << i;
        EXPECT_EQ(std::memcmp(&t.vertex2, &r.vertex2, sizeof r.vertex2), 0) << i;
        EXPECT_EQ(t.vertex0.w, 1.0f);
        EXPECT_EQ(t.vertex1.w, 1.0f);
        EXPECT_EQ(t.vertex2.w, 1.0f);
        // Points carry w = 1 and directions w = 0, so a translation matrix would move the vertices
        // but not the normal.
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
    // The sphere holds the squared radius: 10000 stands for a radius of 100.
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
            // Exactly the first two records of the room emit 1; any other record with that value,
            // in any table, fails here.
            EXPECT_EQ(list.primitives[i]->material.emit == 1.0f, t.table == RoomTable && i < 2);
        }
    }
}

struct NormalCase {
    const char* name;
    const ObjectDesc* table;
    int32_t n;
    int record;
    double x, y, z;  // unnormalised, in double
};

class TriangleNormal : public ::testing::TestWithParam<NormalCase> {};

TEST_P(TriangleNormal, IsTheUnitCrossOfTheEdgesFromA) {
    const NormalCase c = GetParam();
    ObjectList list;
    list.Build(c.table, c.n);
    const Vector4 n = TriangleAt(list, c.record).normal;
    // The cases give vectors of any length. For (-49, 0, -158) the length is about 165.42, so the
    // expected normal is about (-0.2962, 0, -0.9551).
    const double len = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    EXPECT_NEAR(n.x, c.x / len, 1e-6);
    EXPECT_NEAR(n.y, c.y / len, 1e-6);
    EXPECT_NEAR(n.z, c.z / len, 1e-6);
    EXPECT_EQ(n.w, 0.0f);
}

// The number ending each name is the record index. The names become part of the test names, so
// they must be unique and hold only letters, digits and underscores.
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

TEST(ObjectListBuild, DegenerateTriangleGetsTheZeroNormal) {
    // The three points lie on one line: the edges (1, 2, 3) and (2, 4, 6) have a zero cross
    // product. Dividing that by its length would give NaN, which fails the comparisons below.
    const ObjectDesc line = TriangleRecord({0, 0, 0}, {1, 2, 3}, {2, 4, 6});
    ObjectList list;
    list.Build(&line, 1);
    const Vector4 n = TriangleAt(list, 0).normal;
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.y, 0.0f);
    EXPECT_EQ(n.z, 0.0f);
    EXPECT_EQ(n.w, 0.0f);
}

// A record of unknown kind leaves its slot empty, which the clean-up passes
// over (under the sanitizers a wrong delete or a null dereference shows).
TEST(ObjectListBuild, UnknownTypeLeavesANullSlot) {
    const std::array<ObjectDesc, 3> table = TriangleUnknownSphere();
    ObjectList list;
    list.Build(table.data(), 3);
    // The length counts the empty slot too, so later records keep their index and a walk over the
    // list has to expect null.
    ASSERT_EQ(list.length, 3);
    EXPECT_NE(list.primitives[0], nullptr);
    EXPECT_EQ(list.primitives[1], nullptr);
    ASSERT_NE(list.primitives[2], nullptr);
    EXPECT_EQ(list.primitives[2]->type, SPHERE);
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
    // The second call meets the null pointer and zero length left by the first, and must leave
    // them as they are.
    list.Clear();
    list.Clear();
    EXPECT_EQ(list.primitives, nullptr);
    EXPECT_EQ(list.length, 0);
}

}  // namespace
