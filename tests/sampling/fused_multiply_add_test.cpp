#include "sampling/fused_multiply_add.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

namespace {

// Cases where the single rounding shows: products that cancel the addend to
// the last bit or nearly, sums on a tie, addends far below the product and
// far above it, results in the subnormals. Against the C library's fma,
// which the GNU C library rounds exactly.
TEST(FusedMultiplyAdd, RoundsOnceLikeTheCLibrarysFma) {
#if !defined(__GLIBC__)
    GTEST_SKIP() << "only the GNU C library's fma is known to round once";
#endif
    std::mt19937_64 random(4);
    auto draw = [&](int lowest, int highest) {
        const double m = 1.0 + (random() >> 11) * 0x1p-53;
        const int e = lowest + static_cast<int>(random() % (highest - lowest + 1));
        return std::ldexp(random() % 2 != 0 ? -m : m, e);
    };
    for (int i = 0; i < 1000000; ++i) {
        double a, b, c;
        switch (i % 5) {
            case 0:
                a = draw(-30, 30), b = draw(-30, 30), c = draw(-60, 60);
                break;
            case 1:  // cancellation
                a = draw(-5, 5), b = draw(-5, 5), c = -(a * b);
                if (random() % 2 != 0) c = std::nextafter(c, 0.0);
                break;
            case 2:  // subnormal results
                a = draw(-1030, -500), b = draw(-560, -500), c = draw(-1074, -1000);
                break;
            case 3:  // short significands: exact sums and ties
                a = static_cast<double>(random() >> 40), b = static_cast<double>(random() >> 40);
                c = std::ldexp(static_cast<double>(random() >> 11),
                               -static_cast<int>(random() % 80));
                break;
            default:  // the addend far below or above
                a = draw(-3, 3), b = draw(-3, 3), c = draw(-160, 60);
        }
        const double ours = FusedMultiplyAdd(a, b, c);
        const double theirs = std::fma(a, b, c);
        ASSERT_EQ(std::bit_cast<uint64_t>(ours), std::bit_cast<uint64_t>(theirs))
            << std::hexfloat << a << " x " << b << " + " << c;
    }
}

TEST(FusedMultiplyAdd, KeepsWhatOneRoundingKeeps) {
    // 1 + 2^-52 squared is 1 + 2^-51 + 2^-104: with -1 - 2^-51 added, only
    // the fused form keeps the 2^-104.
    const double a = 1.0 + 0x1p-52;
    EXPECT_EQ(FusedMultiplyAdd(a, a, -(1.0 + 0x1p-51)), 0x1p-104);
    EXPECT_EQ(FusedMultiplyAdd(2.0, 3.0, -6.0), 0.0);
    EXPECT_FALSE(std::signbit(FusedMultiplyAdd(2.0, 3.0, -6.0)));
    EXPECT_EQ(FusedMultiplyAdd(0.0, 5.0, -2.5), -2.5);
}

}  // namespace
