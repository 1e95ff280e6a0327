/*
 * Checks the intersection of a ray with one hand-made sphere: distance, hit point and outward
 * normal, or MISS_DISTANCE when no surface lies ahead. One parameterised body runs through the
 * cases, whose numbers are chosen so that distance and point come out exact, while the normal gets
 * a small tolerance. A separate test sends in a NaN direction. The sphere is constant, so the
 * cases do not affect one another.
 */
#include "query/intersect_sphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace {

// Spheres made by hand, so these tests do not lean on the list's builder.
Sphere MakeSphere(Vector3 centre, float radiusSquared) {
    Sphere s{};
    s.type = SPHERE;
    s.centre = {centre.x, centre.y, centre.z, 1.0f};
    s.radiusSquared = radiusSquared;
    return s;
}

// The radius is 100, passed as its square. The sphere spans y from 0 to 200 and z from 69 to 269,
// the bounds the cases aim at.
const Sphere GLASS = MakeSphere({125.5f, 100.0f, 169.0f}, 10000.0f);

struct SphereCase {
    const char* name;
    Vector4 origin, direction;
    // When false, t, point and normal are not read.
    bool hit;
    float t;
    Vector4 point;   // exact
    Vector3 normal;  // within 1e-6
};
void PrintTo(const SphereCase& c, std::ostream* os) {
    *os << c.name;
}

class SphereHits : public ::testing::TestWithParam<SphereCase> {};

TEST_P(SphereHits, DistancePointAndOutwardNormal) {
    const SphereCase c = GetParam();
    // The nines match no expected result, so an output left unwritten on a hit shows.
    Vector4 normal{9, 9, 9, 9}, point{9, 9, 9, 9};
    const float t = IntersectSphere(GLASS, c.origin, c.direction, normal, point);
    if (!c.hit) {
        EXPECT_EQ(t, MISS_DISTANCE);
        return;
    }
    // From z = -800 the centre at z = 169 is 969 away, less the radius 869: whole and half numbers
    // like these lose nothing in float.
    EXPECT_EQ(t, c.t);
    EXPECT_EQ(point.x, c.point.x);
    EXPECT_EQ(point.y, c.point.y);
    EXPECT_EQ(point.z, c.point.z);
    EXPECT_EQ(point.w, c.point.w);
    EXPECT_NEAR(normal.x, c.normal.x, 1e-6);
    EXPECT_NEAR(normal.y, c.normal.y, 1e-6);
    EXPECT_NEAR(normal.z, c.normal.z, 1e-6);
    // The normal stays a direction even in w_is_carried, where the point's w is 439.5.
    EXPECT_EQ(normal.w, 0.0f);
}

// A start on the surface counts as a hit at 0 in both directions; the ray going down is not
// carried on to the far side at 200. In behind_the_ray both crossings lie behind the origin, at
// -131 and -331, and passing_above runs 100.5 from the centre, half a unit too far.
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
    // Comparisons with NaN are false, so this form accepts NaN as well as a negative result;
    // EXPECT_LT(t, 0.0f) would fail on NaN.
    EXPECT_FALSE(t >= 0.0f);
}

}  // namespace
