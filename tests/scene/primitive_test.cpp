/*
 * Fires single rays at one sphere and at a few hand-made triangles, and compares what
 * IntersectSphere and IntersectTriangle return with answers worked out on paper. Two constant
 * primitives, GLASS and FLAT, serve the two case tables; each row runs through one test body that
 * first settles hit or miss by comparing with MISS_DISTANCE and then, for a hit, checks the point
 * and normal written through the last two arguments. Separate tests take the slanted ray, the zero
 * normal and NaN directions. The tests share only constants, so they can run in any order.
 */
#include "scene/primitive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace {

// Primitives made by hand, so these tests do not lean on the list's builder.
Sphere MakeSphere(Vector3 centre, float radiusSquared) {
    Sphere s{};
    s.type = SPHERE;
    s.centre = {centre.x, centre.y, centre.z, 1.0f};
    s.radiusSquared = radiusSquared;
    return s;
}

// The normal is stored as given, neither computed from the vertices nor scaled, so the caller must
// pass one that agrees with the winding. The degenerate triangle below relies on this to carry a
// zero normal.
Triangle MakeTriangle(Vector3 a, Vector3 b, Vector3 c, Vector3 normal) {
    Triangle t{};
    t.type = TRIANGLE;
    t.vertex0 = {a.x, a.y, a.z, 1.0f};
    t.vertex1 = {b.x, b.y, b.z, 1.0f};
    t.vertex2 = {c.x, c.y, c.z, 1.0f};
    t.normal = {normal.x, normal.y, normal.z, 0.0f};
    return t;
}

// Radius 100, given squared. The sphere spans 25.5 to 225.5 in x, 0 to 200 in y and 69 to 269 in
// z, and the expected distances are read off these bounds: from z = -800 the near side is 869
// away.
const Sphere GLASS = MakeSphere({125.5f, 100.0f, 169.0f}, 10000.0f);

// Normal exactly +z: (C - A) x (B - A) = (1024, 0, 0) x (0, 1024, 0) = 2^20 z.
const Triangle FLAT = MakeTriangle({0, 0, 0}, {0, 1024, 0}, {1024, 0, 0}, {0, 0, 1});

// For a row with hit false, the t, point and normal are never read, so those rows leave them zero.
struct SphereCase {
    const char* name;
    Vector4 origin, direction;
    bool hit;
    float t;
    Vector4 point;   // exact
    Vector3 normal;  // within 1e-6
};
// GoogleTest finds this by argument-dependent lookup and shows the row's name in messages; without
// it the struct would be printed as raw bytes.
void PrintTo(const SphereCase& c, std::ostream* os) {
    *os << c.name;
}

class SphereHits : public ::testing::TestWithParam<SphereCase> {};

TEST_P(SphereHits, DistancePointAndOutwardNormal) {
    const SphereCase c = GetParam();
    // No expected component is 9, so an output the call failed to write on a hit shows up as a
    // mismatch.
    Vector4 normal{9, 9, 9, 9}, point{9, 9, 9, 9};
    const float t = IntersectSphere(GLASS, c.origin, c.direction, normal, point);
    if (!c.hit) {
        // The body stops here on a miss, so nothing is required of the normal and point that a
        // miss leaves behind.
        EXPECT_EQ(t, MISS_DISTANCE);
        return;
    }
    EXPECT_EQ(t, c.t);
    EXPECT_EQ(point.x, c.point.x);
    EXPECT_EQ(point.y, c.point.y);
    EXPECT_EQ(point.z, c.point.z);
    EXPECT_EQ(point.w, c.point.w);
    EXPECT_NEAR(normal.x, c.normal.x, 1e-6);
    EXPECT_NEAR(normal.y, c.normal.y, 1e-6);
    EXPECT_NEAR(normal.z, c.normal.z, 1e-6);
    // The w_is_carried row gives this check its force: its point has w = 439.5 against the
    // centre's 1, so a normal taken from all four components would not end in 0.
    EXPECT_EQ(normal.w, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Glass, SphereHits,
    ::testing::Values(
        SphereCase{"from_the_camera_side",
                   {125.5f, 100, -800, 1},
                   {0, 0, 1, 0},
                   true,
                   869.0f,
                   {125.5f, 100, 69, 1},
                   {0, 0, -1}},
        SphereCase{"on_the_top_going_up",
                   {125.5f, 200, 169, 1},
                   {0, 1, 0, 0},
                   true,
                   0.0f,
                   {125.5f, 200, 169, 1},
                   {0, 1, 0}},
        SphereCase{"on_the_top_going_down",
                   {125.5f, 200, 169, 1},
                   {0, -1, 0, 0},
                   true,
                   0.0f,
                   {125.5f, 200, 169, 1},
                   {0, 1, 0}},
        // disc is exactly 0: a grazing ray still hits.
        SphereCase{"tangent",
                   {10, 200, 169, 1},
                   {1, 0, 0, 0},
                   true,
                   115.5f,
                   {125.5f, 200, 169, 1},
                   {0, 1, 0}},
        // From inside the far side is hit and the normal still points out.
        SphereCase{"from_the_centre",
                   {125.5f, 100, 169, 1},
                   {1, 0, 0, 0},
                   true,
                   100.0f,
                   {225.5f, 100, 169, 1},
                   {1, 0, 0}},
        SphereCase{"from_inside_off_centre",
                   {125.5f, 150, 169, 1},
                   {0, -1, 0, 0},
                   true,
                   150.0f,
                   {125.5f, 0, 169, 1},
                   {0, -1, 0}},
        // The point is carried on all four components: w = 5 + 869 * 0.5.
        SphereCase{"w_is_carried",
                   {125.5f, 100, -800, 5},
                   {0, 0, 1, 0.5f},
                   true,
                   869.0f,
                   {125.5f, 100, 69, 439.5f},
                   {0, 0, -1}},
        SphereCase{"behind_the_ray", {125.5f, 100, 400, 1}, {0, 0, 1, 0}, false, 0, {}, {}},
        SphereCase{"passing_above", {125.5f, 200.5f, -800, 1}, {0, 0, 1, 0}, false, 0, {}, {}},
        SphereCase{"tangent_just_missing", {10, 200.01f, 169, 1}, {1, 0, 0, 0}, false, 0, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IntersectSphere, NanDirectionGivesNoDistance) {
    // The test itself may return NaN; what it must not return is a valid distance.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Vector4 normal, point;
    const float t = IntersectSphere(GLASS, {125.5f, 100, -800, 1}, {0, nan, 1, 0}, normal, point);
    // Comparisons with NaN are false, so this form accepts both NaN and a negative result;
    // EXPECT_LT(t, 0) would fail on NaN.
    EXPECT_FALSE(t >= 0.0f);
}

// No distance is listed: the body derives the expected point from the returned t, and
// DistanceIsAlongTheRay checks a distance by value.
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
    // Negative zero compares equal to zero and passes, while NaN fails and ends the test before
    // the point is compared.
    ASSERT_GE(t, 0.0f);
    // The point is o + t d, computed the same way here, on all four components.
    EXPECT_EQ(point.x, c.origin.x + t * c.direction.x);
    EXPECT_EQ(point.y, c.origin.y + t * c.direction.y);
    EXPECT_EQ(point.z, c.origin.z + t * c.direction.z);
    // For w_is_carried, t = 5 gives w = 3 + 5 * 2 = 13.
    EXPECT_EQ(point.w, c.origin.w + t * c.direction.w);
    EXPECT_EQ(normal.x, 0.0f);
    EXPECT_EQ(normal.y, 0.0f);
    EXPECT_EQ(normal.z, 1.0f);
    EXPECT_EQ(normal.w, 0.0f);
}

// The closest float beyond the gate. FLAT's normal is +z, so normal . d is just the direction's z,
// and two neighbouring floats fall on either side of the gate.
const float BELOW_GATE = std::nextafter(-0.00001f, -1.0f);

// The edges lie on x = 0 (ab), x + y = 1024 (bc) and y = 0 (ca), so 512.001 + 512 is just outside
// bc. The grazing rays that slope down reach the plane near (2, 2) or (3, 3), well inside the
// triangle, which leaves the gate alone to decide them.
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
    // x moves by 6.25 * 0.6 = 3.75, from 100 to 103.75. Neither 0.6 nor 0.8 is exact in binary,
    // hence the tolerances.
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
    // Whatever the direction, normal . d is zero here, which is not below -0.00001, so the gate
    // that stops parallel rays covers this case too.
    for (const Vector4 d :
         {Vector4{0, 0, -1, 0}, Vector4{0, 0, 1, 0}, Vector4{-0.6f, 0, -0.8f, 0}}) {
        EXPECT_EQ(IntersectTriangle(line, {1, 1, 3, 1}, d, normal, point), MISS_DISTANCE);
    }
}

TEST(IntersectTriangle, NanDirectionMisses) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Vector4 normal, point;
    // Here normal . d is NaN. A gate that rejects on "not less than" turns it away, but one that
    // rejects on "greater or equal" would let it through, so the form of that comparison matters.
    // Unlike the sphere, the triangle must return exactly MISS_DISTANCE.
    EXPECT_EQ(IntersectTriangle(FLAT, {100, 100, 5, 1}, {0, 0, nan, 0}, normal, point),
              MISS_DISTANCE);
}

}  // namespace
