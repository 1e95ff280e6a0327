#include "sampling/light_table.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/scene_tables.h"
#include "tests/support/generator_fixtures.h"

namespace {

constexpr float LAMP_Y = 548.799f;

LightTable RoomLights() {
    LightTable lights;
    lights.Build(RoomTable);
    return lights;
}

struct Sample {
    Vector4 point;
    Vector3 normal;
};

// Outputs start as garbage, so a field left unwritten shows.
Sample Draw(const LightTable& lights, RandomStream& random) {
    Sample s{{-1e9f, -1e9f, -1e9f, -7.0f}, {5.0f, 5.0f, 5.0f}};
    SampleLightPoint(s.point, s.normal, lights, random);
    return s;
}

Sample DrawWith(const LightTable& lights, uint32_t entry, uint32_t f, uint32_t e) {
    MersenneTwister generator;
    ScriptWords(generator, {entry, f, e});
    RandomStream random(generator, 1);
    return Draw(lights, random);
}

ObjectDesc Triangle(Vector3 a, Vector3 b, Vector3 c) {
    ObjectDesc record{};
    record.type = TRIANGLE;
    record.vertex0 = a;
    record.vertex1 = b;
    record.vertex2 = c;
    return record;
}

TEST(LightTable, BuildFromTheRoomTakesItsFirstTwoRecords) {
    const LightTable lights = RoomLights();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(lights.entries[i].triangle, &RoomTable[i]) << "entry " << i;
        EXPECT_EQ(lights.entries[i].normal.x, 0.0f);
        EXPECT_EQ(lights.entries[i].normal.y, -1.0f);
        EXPECT_EQ(lights.entries[i].normal.z, 0.0f);
        EXPECT_EQ(lights.entries[i].area, 130.0f * 105.0f / 2) << "entry " << i;
    }
    EXPECT_EQ(lights.totalArea, 130.0f * 105.0f);
}

TEST(LightTable, AreaIsTheShadowOnTheXZPlaneWhicheverTheWinding) {
    // y plays no part; the second triangle winds the other way.
    const ObjectDesc table[2] = {Triangle({1, 5, 2}, {5, -3, 2}, {1, 100, 5}),  // legs 4 and 3
                                 Triangle({0, 0, 0}, {0, 7, 10}, {3, 0, 0})};   // legs 10 and 3
    LightTable lights;
    lights.Build(table);
    EXPECT_EQ(lights.entries[0].area, 6.0f);
    EXPECT_EQ(lights.entries[1].area, 15.0f);
    EXPECT_EQ(lights.totalArea, 21.0f);
    EXPECT_EQ(lights.entries[1].triangle, &table[1]);
    EXPECT_EQ(lights.entries[1].normal.y, -1.0f);
}

struct WalkCase {
    const char* name;
    uint32_t word;
    int entry;
};

class TriangleChoice : public ::testing::TestWithParam<WalkCase> {};

TEST_P(TriangleChoice, FollowsTheAreasWithAStrictComparison) {
    const WalkCase c = GetParam();
    const LightTable lights = RoomLights();
    // With f = e = 0 the point is vertex0 of the chosen record.
    const Sample s = DrawWith(lights, c.word, 0u, 0u);
    const Vector3& expected = RoomTable[c.entry].vertex0;
    EXPECT_EQ(s.point.x, expected.x);
    EXPECT_EQ(s.point.y, expected.y);
    EXPECT_EQ(s.point.z, expected.z);
}

INSTANTIATE_TEST_SUITE_P(Draws, TriangleChoice,
                         ::testing::Values(WalkCase{"Zero", 0u, 0},  // vertex0 (213, 548.799, 227)
                                           WalkCase{"JustBelowOneHalf", 0x7FFFFFFFu, 0},
                                           WalkCase{"OneHalfEqualsEntryZerosArea", 0x80000000u, 1},
                                           WalkCase{"JustAboveOneHalf", 0x80000001u, 1},
                                           WalkCase{"Largest", LARGEST_WORD,
                                                    1}),  // vertex0 (343, 548.799, 227)
                         CaseName());

TEST(SampleLightPoint, VertexZeroOfEachEntryIsWhereTheTableSays) {
    const LightTable lights = RoomLights();
    const Sample first = DrawWith(lights, 0u, 0u, 0u);
    EXPECT_EQ(first.point.x, 213.0f);
    EXPECT_EQ(first.point.y, LAMP_Y);
    EXPECT_EQ(first.point.z, 227.0f);
    const Sample second = DrawWith(lights, 0x80000000u, 0u, 0u);
    EXPECT_EQ(second.point.x, 343.0f);
    EXPECT_EQ(second.point.y, LAMP_Y);
    EXPECT_EQ(second.point.z, 227.0f);
}

struct WeightCase {
    const char* name;
    uint32_t f, e;  // the second and third draws
    float x, z;     // on entry 0: A (213, 227), B (213, 332), C (343, 227)
};

class BarycentricWeights : public ::testing::TestWithParam<WeightCase> {};

TEST_P(BarycentricWeights, PlaceThePointOnEntryZero) {
    const WeightCase c = GetParam();
    const Sample s = DrawWith(RoomLights(), 0u, c.f, c.e);
    EXPECT_EQ(s.point.x, c.x);
    EXPECT_EQ(s.point.y, LAMP_Y);
    EXPECT_EQ(s.point.z, c.z);
    EXPECT_EQ(s.point.w, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BarycentricWeights,
    ::testing::Values(
        WeightCase{"NoWeightIsVertex0", 0u, 0u, 213.0f, 227.0f},
        // f + e exactly 1 is not folded: 0.25 B + 0.75 C, on the edge from B to C.
        WeightCase{"SumOfOneStaysOnTheEdge", 0x40000000u, 0xC0000000u, 310.5f, 253.25f},
        // f = 0.75, e = 0.5 fold to f = 0.25, e = 0.5, g = 0.25: x = 278, z = 227 + 105/4.
        WeightCase{"FoldedBackIntoTheTriangle", 0xC0000000u, 0x80000000u, 278.0f,
                   227.0f + 105.0f / 4},
        // A second draw rounding to 1.0: with e = 0 the point is B ...
        WeightCase{"FRoundingToOneIsVertex1", LARGEST_WORD, 0u, 213.0f, 332.0f},
        // ... and with e = 0.25 it folds to f = 0, e = 0.75: 0.25 A + 0.75 C.
        WeightCase{"FRoundingToOneFolds", LARGEST_WORD, 0x40000000u, 310.5f, 227.0f},
        // The third draw belongs to vertex2.
        WeightCase{"HalfOfE", 0u, 0x80000000u, 278.0f, 227.0f}),
    CaseName());

TEST(SampleLightPoint, PastTheLastEntryTheLastEntryServes) {
    // A table whose total is larger than its entries add up to: the walk of a
    // draw near 1 runs off the end, and the sampler still gives a lamp point.
    LightTable lights = RoomLights();
    lights.totalArea *= 2;
    const Sample s = DrawWith(lights, LARGEST_WORD, 0u, 0u);
    EXPECT_EQ(s.point.x, RoomTable[1].vertex0.x);
    EXPECT_EQ(s.point.y, RoomTable[1].vertex0.y);
    EXPECT_EQ(s.point.z, RoomTable[1].vertex0.z);
    EXPECT_EQ(s.point.w, 1.0f);
    EXPECT_EQ(s.normal.y, -1.0f);
}

TEST(SampleLightPoint, EveryPointLiesOnTheLampFacingDown) {
    const LightTable lights = RoomLights();
    MersenneTwister generator;
    generator.Seed(0);
    RandomStream random(generator);
    for (int i = 0; i < 200000; ++i) {
        const uint64_t before = random.draws;
        const Sample s = Draw(lights, random);
        ASSERT_EQ(random.draws - before, 3u) << "three draws per sample";
        // To the last bit: g + f + e is exactly 1 (all three are multiples
        // of 2^-32), the one float product f y misses by less than half an
        // ulp of the lamp height (it never falls on a midpoint), and the
        // double terms err far less, so the sum rounds back to 548.799.
        ASSERT_EQ(s.point.y, LAMP_Y) << "sample " << i;
        ASSERT_EQ(s.point.w, 1.0f);
        ASSERT_GE(s.point.x, 213.0f);
        ASSERT_LE(s.point.x, 343.0f);
        ASSERT_GE(s.point.z, 227.0f);
        ASSERT_LE(s.point.z, 332.0f);
        ASSERT_EQ(s.normal.x, 0.0f);
        ASSERT_EQ(s.normal.y, -1.0f);
        ASSERT_EQ(s.normal.z, 0.0f);
    }
}

TEST(SampleLightPoint, PointsAreUniformOverTheLampRectangle) {
    // 13 x 7 cells of 10 x 15 over x 213..343, z 227..332; the diagonal that
    // splits the lamp runs through them. Pearson's statistic has 90 degrees
    // of freedom; 137.2 is its 0.999 quantile, so a sound sampler fails with
    // probability 0.001 for a random seed (this seed is fixed). Sampling a
    // single triangle, or one triangle's unit square unfolded, lands far
    // above it.
    constexpr int COLUMNS = 13, ROWS = 7, SAMPLES = 200000;
    constexpr double CRITICAL = 137.2;
    const LightTable lights = RoomLights();
    MersenneTwister generator;
    generator.Seed(0);
    RandomStream random(generator);
    int counts[COLUMNS][ROWS] = {};
    for (int i = 0; i < SAMPLES; ++i) {
        const Sample s = Draw(lights, random);
        ASSERT_TRUE(s.point.x >= 213.0f && s.point.x <= 343.0f && s.point.z >= 227.0f &&
                    s.point.z <= 332.0f)
            << "off the lamp at (" << s.point.x << ", " << s.point.z << ")";
        const int column = std::min(COLUMNS - 1, static_cast<int>((s.point.x - 213.0f) / 10.0f));
        const int row = std::min(ROWS - 1, static_cast<int>((s.point.z - 227.0f) / 15.0f));
        ++counts[column][row];
    }
    const double expected = double(SAMPLES) / (COLUMNS * ROWS);
    double chiSquare = 0;
    for (const auto& column : counts) {
        for (int count : column) chiSquare += (count - expected) * (count - expected) / expected;
    }
    EXPECT_LT(chiSquare, CRITICAL);
}

}  // namespace
