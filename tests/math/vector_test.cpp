#include "math/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(Vector, DotAndCrossIgnoreW) {
    const Vector4 a{1, 2, 3, 7};
    const Vector4 b{4, 5, 6, 9};
    EXPECT_EQ(Dot3(a, b), 32.0f);
    const Vector4 c = Cross3(a, b);
    EXPECT_EQ(c.x, -3.0f);
    EXPECT_EQ(c.y, 6.0f);
    EXPECT_EQ(c.z, -3.0f);
}

TEST(Vector, CrossFollowsTheRightHandRule) {
    const Vector3 x{1, 0, 0}, y{0, 1, 0};
    const Vector3 z = Cross3(x, y);
    EXPECT_EQ(z.x, 0.0f);
    EXPECT_EQ(z.y, 0.0f);
    EXPECT_EQ(z.z, 1.0f);
}

struct NormaliseCase {
    Vector4 in;
    bool zero;
};

class Normalise : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P(Normalise, UnitLengthOrZeroAtTheSmallestNormal) {
    const NormaliseCase c = GetParam();
    const Vector4 n3 = Normalize3(c.in);
    EXPECT_EQ(n3.w, c.in.w) << "the 3-component form leaves w alone";
    const double len3 = std::sqrt(double(n3.x) * n3.x + double(n3.y) * n3.y + double(n3.z) * n3.z);
    if (c.zero) {
        EXPECT_EQ(len3, 0.0);
    } else {
        EXPECT_NEAR(len3, 1.0, 1e-6);
    }
    const Vector4 n4 = Normalize4({c.in.x, c.in.y, c.in.z, 0.0f});
    EXPECT_EQ(n4.x, n3.x);
    EXPECT_EQ(n4.y, n3.y);
    EXPECT_EQ(n4.z, n3.z);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Normalise,
    ::testing::Values(NormaliseCase{{3, 4, 0, 1}, false}, NormaliseCase{{0, 0, -2, 0}, false},
                      NormaliseCase{{-49, 0, -158, 0}, false},
                      NormaliseCase{{1e-19f, 0, 0, 1},
                                    true},  // squared length 1e-38: not above the limit
                      NormaliseCase{{2e-19f, 0, 0, 1}, false},  // 4e-38: above it
                      NormaliseCase{{0, 0, 0, 1}, true}));

TEST(Vector, Normalize4CountsW) {
    const Vector4 n = Normalize4({0, 3, 0, 4});
    EXPECT_FLOAT_EQ(n.y, 0.6f);
    EXPECT_FLOAT_EQ(n.w, 0.8f);
}

TEST(Vector, NormaliseMultipliesByTheReciprocalRoot) {
    const Vector3 v{1, 1, 1};
    const float scale = 1.0f / std::sqrt(3.0f);
    const Vector3 n = Normalize3(v);
    EXPECT_EQ(n.x, 1.0f * scale);
    EXPECT_EQ(n.z, 1.0f * scale);
}
