/*
 * Checks the vector operations on values worked out by hand, at their limits and against a
 * reference computed in double. Dot and cross products use small whole numbers, and normalising
 * runs through a list of cases on both sides of the length below which the result is zero. The
 * operators run through ordinary, tied, signed-zero, overflowing, subnormal and NaN values, with
 * each component compared bit by bit. The last test holds Point and Direction to changing nothing
 * but w.
 */
#include "math/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

TEST(Vector, DotAndCrossIgnoreW) {
    const Vector4 a{1, 2, 3, 7};
    const Vector4 b{4, 5, 6, 9};
    // 4 + 10 + 18 = 32; counting w would add 7 * 9 = 63.
    EXPECT_EQ(Dot3(a, b), 32.0f);
    // (2 * 6 - 3 * 5, 3 * 4 - 1 * 6, 1 * 5 - 2 * 4) = (-3, 6, -3), exact in float.
    const Vector4 c = Cross3(a, b);
    EXPECT_EQ(c.x, -3.0f);
    EXPECT_EQ(c.y, 6.0f);
    EXPECT_EQ(c.z, -3.0f);
}

TEST(Vector, CrossFollowsTheRightHandRule) {
    const Vector3 x{1, 0, 0}, y{0, 1, 0};
    // Swapped operands would give z = -1.
    const Vector3 z = Cross3(x, y);
    EXPECT_EQ(z.x, 0.0f);
    EXPECT_EQ(z.y, 0.0f);
    EXPECT_EQ(z.z, 1.0f);
}

// zero marks an input too short to normalise, whose x, y and z must come back as 0.
struct NormaliseCase {
    const char* name;
    Vector4 in;
    bool zero;
};

// GoogleTest finds this through the namespace of NormaliseCase, so the two must stay together;
// without it a failing case would be printed as raw bytes.
void PrintTo(const NormaliseCase& c, std::ostream* os) {
    *os << c.name << " (" << c.in.x << ", " << c.in.y << ", " << c.in.z << ", " << c.in.w << ")";
}

class Normalise : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P(Normalise, UnitLengthOrZeroAtTheSmallestNormal) {
    const NormaliseCase c = GetParam();
    const Vector4 n3 = Normalize3(c.in);
    EXPECT_EQ(n3.w, c.in.w) << "the 3-component form leaves w alone";
    // Worked in double, so that the check adds almost no rounding of its own and the tolerance is
    // left to the float result.
    const double len3 = std::sqrt(double(n3.x) * n3.x + double(n3.y) * n3.y + double(n3.z) * n3.z);
    if (c.zero) {
        EXPECT_EQ(len3, 0.0);
    } else {
        EXPECT_NEAR(len3, 1.0, 1e-6);
    }
    // With w = 0 the fourth square adds nothing, so both forms must fall on the same side of the
    // limit and agree to the last bit.
    const Vector4 n4 = Normalize4({c.in.x, c.in.y, c.in.z, 0.0f});
    EXPECT_EQ(n4.x, n3.x);
    EXPECT_EQ(n4.y, n3.y);
    EXPECT_EQ(n4.z, n3.z);
}

// The limit applies to the squared length. The two cases beside it enclose it between 1e-38 and
// 4e-38, where the smallest normal float, about 1.18e-38, lies. Their w = 1 must not count, or
// at_the_limit would no longer give zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, Normalise,
    ::testing::Values(NormaliseCase{"three_four_five", {3, 4, 0, 1}, false},
                      NormaliseCase{"down_z", {0, 0, -2, 0}, false},
                      NormaliseCase{"oblique", {-49, 0, -158, 0}, false},
                      // Squared length 1e-38: not above the limit.
                      NormaliseCase{"at_the_limit", {1e-19f, 0, 0, 1}, true},
                      NormaliseCase{"above_the_limit", {2e-19f, 0, 0, 1}, false},  // 4e-38
                      NormaliseCase{"zero", {0, 0, 0, 1}, true}),
    [](const ::testing::TestParamInfo<NormaliseCase>& info) {
        return std::string(info.param.name);
    });

TEST(Vector, Normalize4CountsW) {
    // The length is sqrt(9 + 16) = 5, so y = 3 / 5 and w = 4 / 5; without w, y would be 1.
    const Vector4 n = Normalize4({0, 3, 0, 4});
    EXPECT_FLOAT_EQ(n.y, 0.6f);
    EXPECT_FLOAT_EQ(n.w, 0.8f);
}

TEST(Vector, NormaliseMultipliesByTheReciprocalRoot) {
    const Vector3 v{1, 1, 1};
    // The squared length is exactly 3, so the same float root and reciprocal are formed here and
    // the components can be compared for equality.
    const float scale = 1.0f / std::sqrt(3.0f);
    const Vector3 n = Normalize3(v);
    EXPECT_EQ(n.x, 1.0f * scale);
    EXPECT_EQ(n.z, 1.0f * scale);
}

// Each operator component must be the correctly rounded single operation on
// that component. A float sum, difference or product worked in double and
// rounded once to float is exactly that, so double is the oracle here.
namespace {

float RoundedSum(float a, float b) {
    return static_cast<float>(double(a) + double(b));
}
float RoundedDifference(float a, float b) {
    return static_cast<float>(double(a) - double(b));
}
float RoundedProduct(float a, float b) {
    // Two 24-bit significands multiply to at most 48 bits, which fit in the 53 of a double, so the
    // conversion to float is the only rounding.
    return static_cast<float>(double(a) * double(b));
}

bool SameBits(float a, float b) {
    // Comparing with == would take 0.0f and -0.0f for equal. Two NaNs count as the same whatever
    // their sign and payload.
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

struct OperatorCase {
    const char* name;
    Vector4 a;
    Vector4 b;
    float s;
};

class VectorOperators : public ::testing::TestWithParam<OperatorCase> {};

constexpr float INF = std::numeric_limits<float>::infinity();
// Half of this is a tie between 0 and itself and rounds to even, so the Subnormals case expects 0
// for TINY * 0.5.
constexpr float TINY = std::numeric_limits<float>::denorm_min();
// Adding it to itself or doubling it overflows to infinity.
constexpr float BIG = std::numeric_limits<float>::max();

TEST_P(VectorOperators, EachComponentIsOneRoundedOperation) {
    const OperatorCase c = GetParam();
    const float a[4] = {c.a.x, c.a.y, c.a.z, c.a.w};
    const float b[4] = {c.b.x, c.b.y, c.b.z, c.b.w};
    const Vector4 sum = c.a + c.b, difference = c.a - c.b;
    // A product does not depend on the order of its factors, so both forms are held to the same
    // expected value below.
    const Vector4 left = c.s * c.a, right = c.a * c.s;
    const float gotSum[4] = {sum.x, sum.y, sum.z, sum.w};
    const float gotDifference[4] = {difference.x, difference.y, difference.z, difference.w};
    const float gotLeft[4] = {left.x, left.y, left.z, left.w};
    const float gotRight[4] = {right.x, right.y, right.z, right.w};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(SameBits(gotSum[i], RoundedSum(a[i], b[i]))) << "sum, component " << i;
        EXPECT_TRUE(SameBits(gotDifference[i], RoundedDifference(a[i], b[i])))
            << "difference, component " << i;
        EXPECT_TRUE(SameBits(gotLeft[i], RoundedProduct(c.s, a[i]))) << "s * v, component " << i;
        EXPECT_TRUE(SameBits(gotRight[i], RoundedProduct(c.s, a[i]))) << "v * s, component " << i;
    }

    // The Vector3 forms agree with the first three components.
    const Vector3 a3{c.a.x, c.a.y, c.a.z}, b3{c.b.x, c.b.y, c.b.z};
    const Vector3 sum3 = a3 + b3, difference3 = a3 - b3, left3 = c.s * a3, right3 = a3 * c.s;
    const float got3[4][3] = {{sum3.x, sum3.y, sum3.z},
                              {difference3.x, difference3.y, difference3.z},
                              {left3.x, left3.y, left3.z},
                              {right3.x, right3.y, right3.z}};
    // The rows must stand in the same order as those of got3. These results have just been checked
    // against the reference, so matching them checks the Vector3 operators too.
    const float* want4[4] = {gotSum, gotDifference, gotLeft, gotRight};
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(SameBits(got3[k][i], want4[k][i]))
                << "operator " << k << ", component " << i;
        }
    }
}

// SignedZeros relies on the bit comparison: 0 + -0 is +0, but -0 + -0 is -0. NaN also arises from
// numbers here, as INF - INF in OverflowAndInfinity and 0 * INF in NotANumber.
INSTANTIATE_TEST_SUITE_P(
    Cases, VectorOperators,
    ::testing::Values(
        OperatorCase{"PointMinusPoint", {278, 548.8f, 279.5f, 1}, {-0.5f, 0.1f, 559.2f, 1}, 0.01f},
        // 1 + 2^-24 is a tie that rounds to even, 1 + 1.5 * 2^-24 rounds up.
        OperatorCase{"RoundingToEven",
                     {1, 1, 1.0000001f, 0},
                     {5.9604645e-8f, 8.940697e-8f, -5.9604645e-8f, 0},
                     1.0000001f},
        OperatorCase{"SignedZeros", {0.0f, -0.0f, -0.0f, 0.0f}, {-0.0f, -0.0f, 0.0f, 0.0f}, -0.0f},
        OperatorCase{"OverflowAndInfinity", {BIG, -BIG, INF, 1}, {BIG, BIG, INF, 0}, 2.0f},
        OperatorCase{"Subnormals", {TINY, 1e-38f, -TINY, 0}, {TINY, -1e-38f, TINY, 1}, 0.5f},
        OperatorCase{"NotANumber", {std::nanf(""), 1, 0, 0}, {1, std::nanf(""), INF, 0}, INF}),
    [](const ::testing::TestParamInfo<OperatorCase>& info) {
        return std::string(info.param.name);
    });

TEST(Vector, PointAndDirectionSetOnlyW) {
    // 3e-39 is subnormal and would show a flush to zero; w = 7 is neither of the two values
    // expected afterwards.
    const Vector4 v{-1.5f, 0.0f, 3e-39f, 7.0f};
    const Vector4 p = Point(v), d = Direction(v);
    EXPECT_EQ(p.w, 1.0f);
    EXPECT_EQ(d.w, 0.0f);
    // The comparison above would also accept -0.0f.
    EXPECT_FALSE(std::signbit(d.w));
    for (const Vector4& u : {p, d}) {
        EXPECT_TRUE(SameBits(u.x, v.x));
        EXPECT_TRUE(SameBits(u.y, v.y));
        EXPECT_TRUE(SameBits(u.z, v.z));
    }
}

}  // namespace
