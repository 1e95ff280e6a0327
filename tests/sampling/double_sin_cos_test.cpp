#include "sampling/double_sin_cos.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include "sampling/mersenne_twister.h"
#include "tests/support/glibc_oracle.h"

namespace {

constexpr double ANGLE_RANGE = static_cast<double>(6.2831855f);

double RendererAngle(uint32_t word) {
    return UnitFromWord(word) * ANGLE_RANGE;
}

// Renderer angles with the GNU C library's sin and cos as it gave them on
// x86-64 with fused multiply-add: a word of each branch of the method,
// words where those results are not the correctly rounded ones, and words
// where the library without fused multiply-add would give other bits. Held
// on every platform, so the builds without that library are checked too.
struct RecordedDouble {
    uint32_t word;
    uint64_t sine, cosine;
};
constexpr RecordedDouble RECORDED_DOUBLES[] = {
    {0x00000000u, 0x0000000000000000u, 0x3ff0000000000000u},  // zero
    {0x00000001u, 0x3e1921fb60000000u, 0x3ff0000000000000u},  // below 2^-26: sin x = x
    {0x00000007u, 0x3e45fdbbf4000000u, 0x3ff0000000000000u},  // cos below 2^-27
    {0x00000028u, 0x3e6f6a7a37fffffbu, 0x3feffffffffffff1u},  // just past 2^-26
    {0x000f4240u, 0x3f57f7ebcf6ab16fu, 0x3feffffdc18373b3u},  // Taylor series
    {0x0bebc200u, 0x3fd275968fa2cbe9u, 0x3feea3dafe4d67b3u},  // table
    {0x29b92700u, 0x3feb55be96a4cebdu, 0x3fe0a328b9c238b0u},  // about pi/2
    {0x40000000u, 0x3feffffffffffff7u, 0xbe6777a5cf72ceccu},  // pi/2
    {0x80000000u, 0xbe7777a5cf72cec6u, 0xbfefffffffffffdeu},  // pi
    {0xc0000000u, 0xbfefffffffffffb3u, 0x3e8199bc5b961b0du},  // 3 pi/2
    {0xffffffffu, 0x3e874561d972ceaeu, 0x3fefffffffffff79u},  // largest word
    {0x59682f00u, 0x3fe9fa348fd0f99cu, 0xbfe2afaf1eb6dec8u},  // reduced, odd quadrant
    {0x9502f900u, 0xbfdf8fb53a4def2au, 0xbfebd699e5173882u},  // reduced, even quadrant
    {0x053e4ba6u, 0x3fc06d50d2424a1au, 0x3fefbc421a26147fu},  // sin not correctly rounded
    {0x053e6a95u, 0x3fc06db132c9d642u, 0x3fefbc3efbeb0f0du},  // sin not correctly rounded
    {0x055d1bb7u, 0x3fc0cd4c42466a82u, 0x3fefb91df385e25eu},  // sin not correctly rounded
    {0x0589f014u, 0x3fc158e0129cd3b8u, 0x3fefb46b97808115u},  // sin not correctly rounded
    {0x05c8e47bu, 0x3fc21cbf1b95526au, 0x3fefad924fa0a055u},  // sin not correctly rounded
    {0x05d2703cu, 0x3fc23a6ea3c8d1cau, 0x3fefac81da7f8598u},  // sin not correctly rounded
    {0x96647fdfu, 0xbfe0b70943fbf962u, 0xbfeb499b8a535742u},  // cos not correctly rounded
    {0x9aefc594u, 0xbfe3a5ec7fc652efu, 0xbfe941f792bf9ba0u},  // cos not correctly rounded
    {0x9dd60ea5u, 0xbfe564f57d382ea1u, 0xbfe7cbf1ba627f4au},  // cos not correctly rounded
    {0x9ff0db8au, 0xbfe698342afadee2u, 0xbfe6a90582083510u},  // cos not correctly rounded
    {0xa240577bu, 0xbfe7d7b16815cfd4u, 0xbfe557dcdb417ef2u},  // cos not correctly rounded
    {0xa4317449u, 0xbfe8d5125331c1aau, 0xbfe42eddb63c3b78u},  // cos not correctly rounded
    {0x007a5e07u, 0x3f8806b5cd2915d7u,
     0x3fefff6fae29afb7u},  // cos differs without fused multiply-add
    {0x05f52885u, 0x3fc2a65ebf735dbau,
     0x3fefa89439cbbfd0u},  // sin differs without fused multiply-add
    {0x0632e63fu, 0x3fc3662e4f00e2d3u,
     0x3fefa15f2bd2341du},  // sin differs without fused multiply-add
    {0x07262d24u, 0x3fc65835d65c516fu,
     0x3fef8236de62f767u},  // sin differs without fused multiply-add
    {0x07dd6feau, 0x3fc88e30606538b6u,
     0x3fef67d8402641dbu},  // cos differs without fused multiply-add
    {0x08578827u, 0x3fca063277d80659u,
     0x3fef54e5f726409au},  // sin differs without fused multiply-add
    {0x090e7800u, 0x3fcc37da69a256afu,
     0x3fef36744fb808a5u},  // sin differs without fused multiply-add
    {0x09c5c816u, 0x3fce686f30f6a65au,
     0x3fef157b7b636a27u},  // sin differs without fused multiply-add
};

TEST(DoubleSinCos, GivesTheRecordedResultsOnEveryPlatform) {
    for (const RecordedDouble& r : RECORDED_DOUBLES) {
        const double angle = RendererAngle(r.word);
        EXPECT_EQ(std::bit_cast<uint64_t>(DoubleSin(angle)), r.sine)
            << std::hexfloat << "sin of word " << r.word << ", angle " << angle;
        EXPECT_EQ(std::bit_cast<uint64_t>(DoubleCos(angle)), r.cosine)
            << std::hexfloat << "cos of word " << r.word << ", angle " << angle;
    }
}

::testing::AssertionResult SameAsTheLibrary(double angle) {
    const double s = DoubleSin(angle), c = DoubleCos(angle);
    const double expectedSin = std::sin(angle), expectedCos = std::cos(angle);
    const bool same = std::bit_cast<uint64_t>(s) == std::bit_cast<uint64_t>(expectedSin) &&
                      std::bit_cast<uint64_t>(c) == std::bit_cast<uint64_t>(expectedCos);
    if (same ||
        (std::isnan(s) && std::isnan(expectedSin) && std::isnan(c) && std::isnan(expectedCos))) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << std::hexfloat << "angle " << angle << ": sin " << s << " (library " << expectedSin
           << "), cos " << c << " (library " << expectedCos << ")";
}

// Every branch over the whole range the method serves, both signs: uniform
// up to 8, and uniform in the exponent from 2^-40 up to 2^26.
TEST(DoubleSinCos, MatchesTheLibraryOnRandomAngles) {
    if (!GlibcIsTheOracle()) GTEST_SKIP() << GLIBC_ORACLE_MISSING;
    std::mt19937_64 random(9);
    for (int i = 0; i < 200000; ++i) {
        const double uniform = (random() >> 11) * 0x1p-53 * 8.0;
        const double logUniform =
            std::ldexp(1.0 + (random() >> 11) * 0x1p-53, static_cast<int>(random() % 66) - 40);
        ASSERT_TRUE(SameAsTheLibrary(uniform));
        ASSERT_TRUE(SameAsTheLibrary(-uniform));
        ASSERT_TRUE(SameAsTheLibrary(logUniform));
    }
}

// The edges of the branches, and of what the method serves.
TEST(DoubleSinCos, MatchesTheLibraryAtTheBranchEdges) {
    if (!GlibcIsTheOracle()) GTEST_SKIP() << GLIBC_ORACLE_MISSING;
    for (uint64_t high : {0x3e400000u, 0x3e500000u, 0x3feb6000u, 0x400368fdu}) {
        const double edge = std::bit_cast<double>(high << 32);
        double below = edge, above = edge;
        for (int step = 0; step < 32; ++step) {
            ASSERT_TRUE(SameAsTheLibrary(below));
            ASSERT_TRUE(SameAsTheLibrary(above));
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, 1e9);
        }
    }
    for (double angle : {0.126, std::nextafter(0.126, 0.0), 0.0, -0.0}) {
        ASSERT_TRUE(SameAsTheLibrary(angle));
    }
    // The last angles the method serves.
    double top = std::bit_cast<double>(uint64_t{0x419921FBu} << 32);
    for (int step = 0; step < 32; ++step) {
        top = std::nextafter(top, 0.0);
        ASSERT_TRUE(SameAsTheLibrary(top));
        ASSERT_TRUE(SameAsTheLibrary(-top));
    }
}

TEST(DoubleSinCos, IsNaNWhereTheMethodEnds) {
    for (double angle :
         {std::bit_cast<double>(uint64_t{0x419921FBu} << 32), -1e300, static_cast<double>(INFINITY),
          -static_cast<double>(INFINITY), static_cast<double>(NAN)}) {
        EXPECT_TRUE(std::isnan(DoubleSin(angle))) << angle;
        EXPECT_TRUE(std::isnan(DoubleCos(angle))) << angle;
    }
}

}  // namespace
