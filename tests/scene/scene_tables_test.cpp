/*
 * Checks the constant scene tables as plain data, with nothing rendered. Some tests walk all four
 * tables through TABLES, while others index the room and block tables directly. They therefore
 * rely on record order: in the room, 0 and 1 are the lamp, 2 and 3 the red wall, 8 and 9 the
 * ceiling; in the block, 0 and 1 are the top. The geometric tests take facing, area and
 * coplanarity from one shared normal formula, worked out in double from the stored floats.
 */
#include "scene/scene_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace {

struct Table {
    const char* name;
    const ObjectDesc* records;
    int32_t length;
};

// The tests tell the tables apart by content: a length of 1 means a sphere table, and the
// RoomTable pointer means the room. A triangle table with a single record would be checked as a
// sphere.
const Table TABLES[] = {
    {"room", RoomTable, ROOM_TABLE_LENGTH},
    {"tall block", TallBlockTable, TALL_BLOCK_TABLE_LENGTH},
    {"glass sphere", GlassSphereTable, GLASS_SPHERE_TABLE_LENGTH},
    {"mirror sphere", MirrorSphereTable, MIRROR_SPHERE_TABLE_LENGTH},
};

// The face normal (C - A) x (B - A) in double, unnormalised.
struct D3 {
    double x, y, z;
};
// Casting a's coordinate first makes b's widen too, so the difference is taken in double and not
// rounded to float.
D3 Sub(const Vector3& a, const Vector3& b) {
    return {double(a.x) - b.x, double(a.y) - b.y, double(a.z) - b.z};
}
D3 Cross(const D3& a, const D3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const D3& a, const D3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
double Length(const D3& a) {
    return std::sqrt(Dot(a, a));
}
// The edge to vertex2 comes first, and swapping the two would flip every facing test. With A
// (0,0,0), B (1,0,0) and C (0,0,1) the result is (0,1,0), pointing up.
D3 FaceNormal(const ObjectDesc& r) {
    return Cross(Sub(r.vertex2, r.vertex0), Sub(r.vertex1, r.vertex0));
}
// The normal's length is the area of the parallelogram on the two edges, so a triangle has half of
// it. A lamp half with sides 130 and 105 gives 13650 and then 6825.
double Area(const ObjectDesc& r) {
    return 0.5 * Length(FaceNormal(r));
}

}  // namespace

TEST(SceneTables, LampAndCeilingHeightsAreTheTwoDistinctFloats) {
    // The stored values of 548.799 and 548.8; the lamp must not be typed as the ceiling.
    for (int i : {0, 1}) {
        // Widening a float is exact, so this pins the stored value itself. The two heights differ
        // by 1/1024, which is 16 float steps at this size.
        for (const Vector3& v : {RoomTable[i].vertex0, RoomTable[i].vertex1, RoomTable[i].vertex2})
            EXPECT_EQ(double(v.y), 548.79901123046875) << "lamp record " << i;
    }
    for (int i : {8, 9}) {
        for (const Vector3& v : {RoomTable[i].vertex0, RoomTable[i].vertex1, RoomTable[i].vertex2})
            EXPECT_EQ(double(v.y), 548.79998779296875) << "ceiling record " << i;
    }
}

TEST(SceneTables, OnlyTheTwoLampRecordsEmitAndWeightsAddUpToOne) {
    for (const Table& table : TABLES) {
        for (int32_t i = 0; i < table.length; ++i) {
            const Material& m = table.records[i].material;
            const bool lamp = table.records == RoomTable && i < 2;
            EXPECT_EQ(m.emit, lamp ? 1.0f : 0.0f) << table.name << " record " << i;
            EXPECT_EQ(m.reserved, 0.0f) << table.name << " record " << i;
            // The first cast makes the whole sum double, as the additions run left to right. The
            // tolerance covers decimal weights that have no exact float.
            const double sum = double(m.reflect) + m.refract + m.diffuse + m.emit;
            EXPECT_NEAR(sum, 1.0, 1e-7) << table.name << " record " << i;
        }
    }
}

TEST(SceneTables, KindsAndUnusedFieldsAreZero) {
    for (const Table& table : TABLES) {
        const bool spheres = table.length == 1;
        for (int32_t i = 0; i < table.length; ++i) {
            const ObjectDesc& r = table.records[i];
            EXPECT_EQ(r.type, spheres ? SPHERE : TRIANGLE) << table.name << " record " << i;
            if (spheres) {
                for (const Vector3& v : {r.vertex0, r.vertex1, r.vertex2}) {
                    EXPECT_EQ(v.x, 0.0f);
                    EXPECT_EQ(v.y, 0.0f);
                    EXPECT_EQ(v.z, 0.0f);
                }
            } else {
                EXPECT_EQ(r.centre.x, 0.0f);
                EXPECT_EQ(r.centre.y, 0.0f);
                EXPECT_EQ(r.centre.z, 0.0f);
                EXPECT_EQ(r.radius, 0.0f);
            }
        }
    }
}

// A point well inside the room, clear of the block, sees the front of every
// room face; the block's own centre sees the back of every block face.
TEST(SceneTables, RoomFacesLookInAndBlockFacesLookOut) {
    const Vector3 roomInside = {100.0f, 400.0f, 100.0f};
    for (int32_t i = 0; i < ROOM_TABLE_LENGTH; ++i) {
        const ObjectDesc& r = RoomTable[i];
        // All three vertices lie in the face's plane, so any of them could be the origin here. The
        // strict comparison also fails a triangle with no area, whose normal is zero.
        EXPECT_GT(Dot(FaceNormal(r), Sub(roomInside, r.vertex0)), 0.0) << "room record " << i;
    }
    // The mean of the four footprint corners, 1474 / 4 and 1405 / 4, at half the height of 330.
    const Vector3 blockInside = {368.5f, 165.0f, 351.25f};
    for (int32_t i = 0; i < TALL_BLOCK_TABLE_LENGTH; ++i) {
        const ObjectDesc& r = TallBlockTable[i];
        EXPECT_LT(Dot(FaceNormal(r), Sub(blockInside, r.vertex0)), 0.0) << "block record " << i;
    }
}

TEST(SceneTables, LampIsTheRectangleUnderTheCeiling) {
    // Two halves of x 213..343, z 227..332, sharing the diagonal (343, 227)-(213, 332).
    EXPECT_DOUBLE_EQ(Area(RoomTable[0]) + Area(RoomTable[1]), 130.0 * 105.0);
    for (int i : {0, 1}) {
        for (const Vector3& v :
             {RoomTable[i].vertex0, RoomTable[i].vertex1, RoomTable[i].vertex2}) {
            EXPECT_TRUE(v.x == 213.0f || v.x == 343.0f);
            EXPECT_TRUE(v.z == 227.0f || v.z == 332.0f);
        }
    }
    auto hasVertex = [](const ObjectDesc& r, Vector3 p) {
        for (const Vector3& v : {r.vertex0, r.vertex1, r.vertex2})
            if (v.x == p.x && v.y == p.y && v.z == p.z) return true;
        return false;
    };
    // Each half must hold both ends of the diagonal, at the lamp's own height.
    for (int i : {0, 1}) {
        EXPECT_TRUE(hasVertex(RoomTable[i], {343.0f, 548.799f, 227.0f}));
        EXPECT_TRUE(hasVertex(RoomTable[i], {213.0f, 548.799f, 332.0f}));
    }
}

TEST(SceneTables, BlockIsATopAndFourSidesOverItsFootprint) {
    // The corners go round the outline in order, which both the perimeter and the area sum below
    // need.
    const std::vector<std::pair<double, double>> footprint = {
        {423, 247}, {472, 406}, {314, 456}, {265, 296}};
    double perimeter = 0.0, twiceSignedArea = 0.0;
    for (size_t i = 0; i < footprint.size(); ++i) {
        const auto [x0, z0] = footprint[i];
        // The remainder closes the outline: after corner 3 comes corner 0.
        const auto [x1, z1] = footprint[(i + 1) % footprint.size()];
        perimeter += std::hypot(x1 - x0, z1 - z0);
        // One shoelace term per edge. The four are 55154, 87748, -27896 and -59753, which add up
        // to 55253, so the area is 27626.5.
        twiceSignedArea += x0 * z1 - x1 * z0;
    }
    // The sign only tells which way round the corners are listed.
    const double quadArea = 0.5 * std::fabs(twiceSignedArea);
    double top = 0.0, sides = 0.0;
    for (int32_t i = 0; i < TALL_BLOCK_TABLE_LENGTH; ++i) {
        const ObjectDesc& r = TallBlockTable[i];
        for (const Vector3& v : {r.vertex0, r.vertex1, r.vertex2}) {
            EXPECT_TRUE(v.y == 0.0f || v.y == 330.0f) << "block record " << i;
            bool corner = false;
            for (const auto& [x, z] : footprint) corner |= (v.x == x && v.z == z);
            EXPECT_TRUE(corner) << "block record " << i;
        }
        (i < 2 ? top : sides) += Area(r);
    }
    // The tolerance is relative, about 0.00003 here, because the areas pass through square roots.
    EXPECT_NEAR(top, quadArea, 1e-9 * quadArea);
    EXPECT_NEAR(sides, perimeter * 330.0, 1e-9 * perimeter * 330.0);
}

TEST(SceneTables, SpheresStandOnTheFloorAndOnTheBlock) {
    const ObjectDesc& glass = GlassSphereTable[0];
    EXPECT_EQ(glass.centre.y - glass.radius, 0.0f);
    const ObjectDesc& mirror = MirrorSphereTable[0];
    EXPECT_EQ(mirror.centre.y - mirror.radius, 330.0f);
}

TEST(SceneTables, RedWallCornersDoNotLineUp) {
    // At the front the floor and the red wall end at 552.8, the front wall at
    // 549.6; at the back all three meet at 549.6; at the top everything reaches 556.
    std::set<float> frontFloorX, topX;
    for (int i = 0; i < ROOM_TABLE_LENGTH; ++i) {
        for (const Vector3& v :
             {RoomTable[i].vertex0, RoomTable[i].vertex1, RoomTable[i].vertex2}) {
            // Testing x > 0 leaves out the corners on the opposite wall at x = 0.
            if (v.y == 0.0f && v.z == 0.0f && v.x > 0.0f) frontFloorX.insert(v.x);
            // The lamp's corners are not picked up, since 548.799 is a different float.
            if (v.y == 548.8f && v.x > 0.0f) topX.insert(v.x);
            if (v.z == 559.2f && v.y == 0.0f && v.x > 0.0f) {
                EXPECT_EQ(v.x, 549.6f) << "record " << i;
            }
        }
    }
    // Comparing whole sets fails on an extra value as well as on a missing one.
    EXPECT_EQ(frontFloorX, (std::set<float>{549.6f, 552.8f}));
    EXPECT_EQ(topX, (std::set<float>{556.0f}));
    // So the two red-wall triangles are not coplanar.
    const D3 n2 = FaceNormal(RoomTable[2]), n3 = FaceNormal(RoomTable[3]);
    // The normals are unnormalised, so the division is what makes this the cosine of their angle.
    // The limit asks for a tilt of more than about 0.08 degrees.
    EXPECT_LT(Dot(n2, n3) / (Length(n2) * Length(n3)), 1.0 - 1e-6);
}
