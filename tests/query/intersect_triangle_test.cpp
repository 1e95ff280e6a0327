#include "query/intersect_triangle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace {

// Triangles made by hand, so these tests do not lean on the list's builder.
Triangle MakeTriangle(Vector3 a, Vector3 b, Vector3 c, Vector3 normal) {
    Triangle t{};
    t.type = TRIANGLE;
    t.vertex0 = {a.x, a.y, a.z, 1.0f};
    t.vertex1 = {b.x, b.y, b.z, 1.0f};
    t.vertex2 = {c.x, c.y, c.z, 1.0f};
    t.normal = {normal.x, normal.y, normal.z, 0.0f};
    return t;
}

// Normal exactly +z: (C - A) x (B - A) = (1024, 0, 0) x (0, 1024, 0) = 2^20 z.
const Triangle FLAT = MakeTriangle({0, 0, 0}, {0, 1024, 0}, {1024, 0, 0}, {0, 0, 1});

struct TriangleCase {
    const char* name;
    Vector4 origin, direction;
    bool hit;
};
void PrintTo(const TriangleCase& c, std::ostream* os) {
    *os << c.name;
}

class FlatTriangle : public ::testing::TestWithParam<TriangleCase> {};

TEST_P(FlatTriangle, OneSidedWithEdgesAndVerticesIncluded) {
    const TriangleCase c = GetParam();
    Vector4 normal{9, 9, 9, 9}, point{9, 9, 9, 9};
    const float t = IntersectTriangle(FLAT, c.origin, c.direction, normal, point);
    if (!c.hit) {
        EXPECT_EQ(t, MISS_DISTANCE);
        return;
    }
    ASSERT_GE(t, 0.0f);
    // The point is o + t d, computed the same way here, on all four components.
    EXPECT_EQ(point.x, c.origin.x + t * c.direction.x);
    EXPECT_EQ(point.y, c.origin.y + t * c.direction.y);
    EXPECT_EQ(point.z, c.origin.z + t * c.direction.z);
    EXPECT_EQ(point.w, c.origin.w + t * c.direction.w);
    EXPECT_EQ(normal.x, 0.0f);
    EXPECT_EQ(normal.y, 0.0f);
    EXPECT_EQ(normal.z, 1.0f);
    EXPECT_EQ(normal.w, 0.0f);
}

const float BELOW_GATE = std::nextafter(-0.00001f, -1.0f);

INSTANTIATE_TEST_SUITE_P(
    Cases, FlatTriangle,
    ::testing::Values(
        TriangleCase{"inside_from_the_front", {100, 100, 5, 1}, {0, 0, -1, 0}, true},
        TriangleCase{"from_the_back", {100, 100, -5, 1}, {0, 0, 1, 0}, false},
        TriangleCase{"plane_behind_the_ray", {100, 100, -5, 1}, {0, 0, -1, 0}, false},
        // Starting on the plane gives t = 0 (here -0), which is a hit.
        TriangleCase{"origin_on_the_plane", {100, 100, 0, 1}, {0, 0, -1, 0}, true},
        TriangleCase{"on_edge_ab", {0, 512, 3, 1}, {0, 0, -1, 0}, true},
        TriangleCase{"on_edge_bc", {512, 512, 3, 1}, {0, 0, -1, 0}, true},
        TriangleCase{"on_edge_ca", {300, 0, 3, 1}, {0, 0, -1, 0}, true},
        TriangleCase{"on_vertex_a", {0, 0, 3, 1}, {0, 0, -1, 0}, true},
        TriangleCase{"on_vertex_b", {0, 1024, 3, 1}, {0, 0, -1, 0}, true},
        TriangleCase{"on_vertex_c", {1024, 0, 3, 1}, {0, 0, -1, 0}, true},
        TriangleCase{"beyond_edge_ab", {-0.001f, 512, 3, 1}, {0, 0, -1, 0}, false},
        TriangleCase{"beyond_edge_bc", {512.001f, 512, 3, 1}, {0, 0, -1, 0}, false},
        TriangleCase{"beyond_edge_ca", {300, -0.001f, 3, 1}, {0, 0, -1, 0}, false},
        TriangleCase{"w_is_carried", {100, 100, 5, 3}, {0, 0, -1, 2}, true},
        // The gate on normal . d is strict at -0.00001; from there up to 0 misses.
        TriangleCase{"grazing_at_the_gate", {1, 1, 0.00001f, 1}, {1, 1, -0.00001f, 0}, false},
        TriangleCase{
            "grazing_just_past_the_gate", {1, 1, 0.00001f, 1}, {1, 1, BELOW_GATE, 0}, true},
        TriangleCase{"grazing_inside_the_gate", {1, 1, 0.00001f, 1}, {1, 1, -0.000005f, 0}, false},
        TriangleCase{"parallel", {1, 1, 0.00001f, 1}, {1, 0, 0, 0}, false},
        TriangleCase{"parallel_negative_zero", {1, 1, 0.00001f, 1}, {1, 0, -0.0f, 0}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IntersectTriangle, DistanceIsAlongTheRay) {
    // Plane z = 0 reached from z = 5 along a 3-4-5 slant: t = 5 / 0.8.
    Vector4 normal, point;
    const float t = IntersectTriangle(FLAT, {100, 100, 5, 1}, {0.6f, 0, -0.8f, 0}, normal, point);
    EXPECT_NEAR(t, 6.25, 1e-5);
    EXPECT_NEAR(point.x, 103.75, 1e-4);
    EXPECT_NEAR(point.z, 0.0, 1e-5);
}

TEST(IntersectTriangle, ZeroNormalIsNeverHit) {
    // A degenerate triangle carries the zero normal, so even a ray through its
    // vertices from any side misses.
    const Triangle line = MakeTriangle({0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {0, 0, 0});
    Vector4 normal, point;
    for (const Vector4 d :
         {Vector4{0, 0, -1, 0}, Vector4{0, 0, 1, 0}, Vector4{-0.6f, 0, -0.8f, 0}}) {
        EXPECT_EQ(IntersectTriangle(line, {1, 1, 3, 1}, d, normal, point), MISS_DISTANCE);
    }
}

TEST(IntersectTriangle, NanDirectionMisses) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Vector4 normal, point;
    EXPECT_EQ(IntersectTriangle(FLAT, {100, 100, 5, 1}, {0, 0, nan, 0}, normal, point),
              MISS_DISTANCE);
}

}  // namespace
