#include "sampling/scaled_sin_cos.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sampling/double_sin_cos.h"
#include "sampling/mersenne_twister.h"
#include "tests/support/glibc_oracle.h"
#include "tests/support/long_form.h"

namespace {

// 2 pi in single precision, the factor of the renderer's angles.
constexpr double TWO_PI_FLOAT = static_cast<double>(6.2831855f);

uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The oracle: the C library's sine and cosine, the product with the float in
// double, rounded to float.
struct Pair {
    float scaledSin, scaledCos;
};
Pair Reference(double angle, float scale) {
    return {static_cast<float>(scale * std::sin(angle)),
            static_cast<float>(scale * std::cos(angle))};
}
Pair Fast(double angle, float scale) {
    Pair pair;
    ScaledSinCos(angle, scale, pair.scaledSin, pair.scaledCos);
    return pair;
}

// Bit for bit, so that -0 and +0 differ; two NaNs count as equal.
bool SameFloat(float a, float b) {
    return Bits(a) == Bits(b) || (std::isnan(a) && std::isnan(b));
}

::testing::AssertionResult SameAsReference(double angle, float scale) {
    const Pair expected = Reference(angle, scale);
    const Pair actual = Fast(angle, scale);
    if (SameFloat(actual.scaledSin, expected.scaledSin) &&
        SameFloat(actual.scaledCos, expected.scaledCos)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << std::hexfloat << "angle " << angle << ", scale " << scale << ": sin part "
           << actual.scaledSin << " (C library " << expected.scaledSin << "), cos part "
           << actual.scaledCos << " (C library " << expected.scaledCos << ")";
}

// Random inputs per run: a few seconds in an optimised build, less where a
// sanitizer or the lack of optimisation slows every call.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(NDEBUG)
constexpr uint64_t RANDOM_CASES = 1u << 20;
#else
constexpr uint64_t RANDOM_CASES = 1u << 24;
#endif

// The scales the renderer uses (a sine in [0, 1], a lens radius up to about
// 58), and any finite float of either sign.
float ScaleOfKind(uint64_t kind, std::mt19937& random) {
    switch (kind % 3) {
        case 0:
            return static_cast<float>(random() * 0x1p-32);
        case 1:
            return static_cast<float>(std::sqrt(random() * 0x1p-32) * 58.333332);
        default: {
            float scale;
            do {
                const uint32_t bits = static_cast<uint32_t>(random());
                std::memcpy(&scale, &bits, sizeof scale);
            } while (!std::isfinite(scale));
            return scale;
        }
    }
}

TEST(ScaledSinCos, MatchesTheCLibraryOnRandomRendererAngles) {
    if (!GlibcIsTheOracle()) GTEST_SKIP() << GLIBC_ORACLE_MISSING;
    std::mt19937 random(2024);
    for (uint64_t i = 0; i < RANDOM_CASES; ++i) {
        const double angle = UnitFromWord(static_cast<uint32_t>(random())) * TWO_PI_FLOAT;
        const float scale = ScaleOfKind(i, random);
        ASSERT_TRUE(SameAsReference(angle, scale)) << "case " << i;
    }
}

TEST(ScaledSinCos, MatchesTheCLibraryOnRandomAnglesOfTheWholeDomain) {
    if (!GlibcIsTheOracle()) GTEST_SKIP() << GLIBC_ORACLE_MISSING;
    std::mt19937_64 random(77);
    for (uint64_t i = 0; i < RANDOM_CASES / 4; ++i) {
        // Uniform in [0, 8], and uniform in the exponent down to 2^-30.
        const double uniform = (random() >> 11) * 0x1p-53 * 8.0;
        const double logUniform =
            std::ldexp(1.0 + (random() >> 11) * 0x1p-53, -static_cast<int>(random() % 31));
        const float scale = static_cast<float>((random() >> 40) * 0x1p-24);
        ASSERT_TRUE(SameAsReference(uniform, scale)) << "case " << i;
        ASSERT_TRUE(SameAsReference(logUniform, scale)) << "case " << i;
    }
}

// Every angle the renderer can form, each with a scale of both kinds:
// 2^32 words, on all processors.
TEST(ScaledSinCos, LongFormMatchesTheCLibraryOnEveryWordsAngle) {
    if (!LongFormAsked()) GTEST_SKIP() << "KIRUNE_LONG=1 runs it (about a minute on 8 cores)";
    if (!GlibcIsTheOracle()) GTEST_SKIP() << GLIBC_ORACLE_MISSING;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<uint64_t> mismatches{0};
    std::atomic<uint64_t> firstBad{~uint64_t{0}};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            std::mt19937 random(t);
            const uint64_t begin = (uint64_t{1} << 32) * t / threads;
            const uint64_t end = (uint64_t{1} << 32) * (t + 1) / threads;
            for (uint64_t word = begin; word < end; ++word) {
                const double angle = UnitFromWord(static_cast<uint32_t>(word)) * TWO_PI_FLOAT;
                // The double sin and cos that the lanes in doubt take decide
                // the product for every scale.
                const bool sameDoubles = std::bit_cast<uint64_t>(DoubleSin(angle)) ==
                                             std::bit_cast<uint64_t>(std::sin(angle)) &&
                                         std::bit_cast<uint64_t>(DoubleCos(angle)) ==
                                             std::bit_cast<uint64_t>(std::cos(angle));
                for (uint64_t kind : {0u, 1u}) {
                    const float scale = ScaleOfKind(kind, random);
                    if (!sameDoubles || !SameAsReference(angle, scale)) {
                        mismatches.fetch_add(1);
                        uint64_t seen = firstBad.load();
                        while (word < seen && !firstBad.compare_exchange_weak(seen, word)) {
                        }
                    }
                }
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(mismatches.load(), 0u) << "first at word " << firstBad.load();
}

// The sampled form of the sweep's double comparison: every 1021st word's
// angle (every 16381st under a sanitizer).
TEST(ScaledSinCos, DoubleSinCosMatchTheCLibraryOnSampledWords) {
    if (!GlibcIsTheOracle()) GTEST_SKIP() << GLIBC_ORACLE_MISSING;
    const uint64_t stride = UNDER_SANITIZER ? 16381 : 1021;
    for (uint64_t word = 0; word < (uint64_t{1} << 32); word += stride) {
        const double angle = UnitFromWord(static_cast<uint32_t>(word)) * TWO_PI_FLOAT;
        ASSERT_EQ(std::bit_cast<uint64_t>(DoubleSin(angle)),
                  std::bit_cast<uint64_t>(std::sin(angle)))
            << "word " << word;
        ASSERT_EQ(std::bit_cast<uint64_t>(DoubleCos(angle)),
                  std::bit_cast<uint64_t>(std::cos(angle)))
            << "word " << word;
    }
}

// Products made to sit on or next to a float rounding midpoint: the angle is
// chosen so that scale x cos(angle) (or x sin) is the midpoint m between two
// floats to within a double ulp or so, many of them exactly, where a result a
// few double ulps off would round the other way. Scales of the renderer's
// size, and scales so small that the products are subnormal floats, whose
// midpoints lie elsewhere in the bits of a double.
struct MidpointCase {
    const char* name;
    int lowestExponent, exponents;  // scales from 2^lowest over this many binades
};

class ProductsOnMidpoints : public ::testing::TestWithParam<MidpointCase> {};

TEST_P(ProductsOnMidpoints, MatchTheCLibrary) {
    if (!GlibcIsTheOracle()) GTEST_SKIP() << GLIBC_ORACLE_MISSING;
    std::mt19937 random(5);
    int exactTies = 0;
    int tried = 0;
    for (int i = 0; i < 200000; ++i) {
        const float scale = static_cast<float>(std::ldexp(
            1.0 + random() * 0x1p-32, GetParam().lowestExponent + i % GetParam().exponents));
        // A float below the scale and the midpoint above it.
        const float below = static_cast<float>(scale * (random() * 0x1p-32 * 0.98 + 0.01));
        const double midpoint = (static_cast<double>(below) + std::nextafter(below, 2 * scale)) / 2;
        const double ratio = midpoint / scale;
        if (!(ratio > 0 && ratio < 1)) continue;
        // cos in the first quarter turn, or the fourth; sin in the first or
        // the second.
        const double angles[4] = {std::acos(ratio), TWO_PI_FLOAT - std::acos(ratio),
                                  std::asin(ratio), M_PI - std::asin(ratio)};
        for (int a = 0; a < 4; ++a) {
            const double angle = angles[a];
            const double product = a < 2 ? scale * std::cos(angle) : scale * std::sin(angle);
            if (product == midpoint) ++exactTies;
            ++tried;
            ASSERT_TRUE(SameAsReference(angle, scale)) << "case " << i << ", form " << a;
        }
    }
    // The construction does what it says: many products fall on a midpoint
    // exactly, where only the C library's own last bit decides.
    EXPECT_GT(exactTies, tried / 20);
}

INSTANTIATE_TEST_SUITE_P(Scales, ProductsOnMidpoints,
                         ::testing::Values(MidpointCase{"RendererSized", -1, 7},
                                           MidpointCase{"SubnormalProducts", -148, 24}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScaledSinCos, HardAnglesMatchTheCLibrary) {
    if (!GlibcIsTheOracle()) GTEST_SKIP() << GLIBC_ORACLE_MISSING;
    // Next to multiples of pi/2 (where one result nearly vanishes), next to
    // the table's half steps (where the reduction's k changes), and at the
    // ends of the domain and just outside them.
    std::vector<double> angles = {0x1p-30,
                                  std::nextafter(0x1p-30, 0.0),
                                  8.0,
                                  std::nextafter(8.0, 9.0),
                                  (1 - 0x1p-32) * TWO_PI_FLOAT,
                                  0x1p-32 * TWO_PI_FLOAT};
    for (int k = 1; k <= 5; ++k) angles.push_back(k * M_PI / 2);
    for (int k = 0; k <= 81; ++k) angles.push_back((k + 0.5) * M_PI / 32);
    std::vector<double> around;
    for (double centre : angles) {
        double below = centre, above = centre;
        around.push_back(centre);
        for (int step = 0; step < 64; ++step) {
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, 100.0);
            around.push_back(below);
            around.push_back(above);
        }
    }
    std::mt19937 random(11);
    for (double angle : around) {
        for (float scale : {1.0f, 0.75f, 58.333332f, 3.0e-5f, 1.0e30f}) {
            ASSERT_TRUE(SameAsReference(angle, scale));
        }
        for (int i = 0; i < 8; ++i) ASSERT_TRUE(SameAsReference(angle, ScaleOfKind(i, random)));
    }
}

struct OddCase {
    const char* name;
    double angle;
    float scale;
};

class OddInputs : public ::testing::TestWithParam<OddCase> {};

TEST_P(OddInputs, GiveWhatTheCLibraryGives) {
    if (!GlibcIsTheOracle()) GTEST_SKIP() << GLIBC_ORACLE_MISSING;
    EXPECT_TRUE(SameAsReference(GetParam().angle, GetParam().scale));
}

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr float INF_F = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, OddInputs,
    ::testing::Values(
        OddCase{"AngleZero", 0.0, 1.0f}, OddCase{"AngleMinusZero", -0.0, 1.0f},
        OddCase{"AngleNegative", -1.0, 2.0f}, OddCase{"AngleNine", 9.0, 2.0f},
        OddCase{"AngleLarge", 1e8, 2.0f}, OddCase{"AngleInfinite", INF, 1.0f},
        OddCase{"AngleNaN", std::nan(""), 1.0f}, OddCase{"ScaleZeroSinPositive", 1.0, 0.0f},
        // cos 2 < 0: 0 x cos is -0.
        OddCase{"ScaleZeroCosNegative", 2.0, 0.0f},
        OddCase{"ScaleMinusZeroSinNegative", 4.0, -0.0f}, OddCase{"ScaleInfinite", 1.0, INF_F},
        OddCase{"ScaleMinusInfinite", 3.0, -INF_F}, OddCase{"ScaleNaN", 1.0, std::nanf("")},
        OddCase{"ScaleLargest", 1.0, std::numeric_limits<float>::max()},
        OddCase{"ScaleSmallestSubnormal", 1.0, std::numeric_limits<float>::denorm_min()},
        OddCase{"ScaleSmallestNormal", 5.0, std::numeric_limits<float>::min()}),
    [](const auto& info) { return std::string(info.param.name); });

// Past what the library's method serves here the answer is NaN, not a
// number that looks right.
TEST(ScaledSinCos, IsNaNPastTheMethodsRange) {
    float s, c;
    ScaledSinCos(1e300, 2.0f, s, c);
    EXPECT_TRUE(std::isnan(s) && std::isnan(c));
}

// The evaluation before the rounding, against the extended-precision C
// library as the more accurate oracle: within the 2^-44 the rounding guard
// is built on.
TEST(SinCosNear, IsWithinItsBoundOfTheTrueValue) {
    if (!GlibcIsTheOracle()) {
        GTEST_SKIP() << "this C library's extended sine, the oracle, is not accurate enough";
    }
    std::mt19937_64 random(3);
    std::vector<double> angles;
    for (int i = 0; i < 200000; ++i) angles.push_back((random() >> 11) * 0x1p-53 * 8.0);
    for (int k = 1; k <= 5; ++k) {
        double near = k * M_PI / 2;
        for (int step = 0; step < 8; ++step) {
            angles.push_back(near);
            near = std::nextafter(near, 0.0);
        }
    }
    for (int k = 0; k <= 80; ++k) angles.push_back(std::nextafter((k + 0.5) * M_PI / 32, 0.0));
    angles.push_back(0x1p-30);
    double worst = 0;
    for (double angle : angles) {
        double sine, cosine;
        ASSERT_TRUE(SinCosNear(angle, sine, cosine)) << angle;
        const long double trueSine = std::sin(static_cast<long double>(angle));
        const long double trueCosine = std::cos(static_cast<long double>(angle));
        const double errorSine = static_cast<double>(std::fabs((sine - trueSine) / trueSine));
        const double errorCosine =
            static_cast<double>(std::fabs((cosine - trueCosine) / trueCosine));
        ASSERT_LE(errorSine, 0x1p-44) << std::hexfloat << angle;
        ASSERT_LE(errorCosine, 0x1p-44) << std::hexfloat << angle;
        worst = std::max({worst, errorSine, errorCosine});
    }
    RecordProperty("worst_relative_error_log2", std::to_string(std::log2(worst)));
}

}  // namespace
