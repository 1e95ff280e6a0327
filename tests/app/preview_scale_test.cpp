#include "app/preview_scale.h"

#include <gtest/gtest.h>

#include <tuple>

// Client areas and the side of the preview square they leave beside the
// buttons: min(width - 130, height - 20), never below 0.
class PreviewSizeTest : public testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(PreviewSizeTest, SquareFitsBesideTheButtons) {
    auto [width, height, side] = GetParam();
    EXPECT_EQ(PreviewSize(width, height), side) << width << " x " << height;
}

INSTANTIATE_TEST_SUITE_P(
    ClientAreas, PreviewSizeTest,
    testing::Values(std::make_tuple(250, 200, 120),    // width decides
                    std::make_tuple(1200, 1000, 980),  // height decides, enlarged
                    std::make_tuple(642, 532, 512),    // exactly the source size
                    std::make_tuple(131, 200, 1),      // the narrowest with a preview
                    std::make_tuple(130, 200, 0),      // too narrow
                    std::make_tuple(300, 21, 1),       // the lowest with a preview
                    std::make_tuple(300, 20, 0),       // too low
                    std::make_tuple(100, 10, 0),       // both negative: none, not negative
                    std::make_tuple(0, 0, 0)));

// Each drawn pixel shows the source pixel at or before its scaled position.
TEST(PreviewSourceIndex, ShrinkingPicksTheSourcePixelAtOrBeforeThePosition) {
    // 120 drawn columns over 512: column 1 is at 4.27, column 119 at 507.7.
    EXPECT_EQ(PreviewSourceIndex(0, 0, 120), 0);
    EXPECT_EQ(PreviewSourceIndex(1, 0, 120), 4);
    EXPECT_EQ(PreviewSourceIndex(119, 0, 120), 507);
    EXPECT_EQ(PreviewSourceIndex(0, 1, 120), 4 * 512);
    EXPECT_EQ(PreviewSourceIndex(119, 119, 120), 507 * 512 + 507);
}

TEST(PreviewSourceIndex, FullSizeIsTheIdentity) {
    for (int y = 0; y < 512; y += 73)
        for (int x = 0; x < 512; x += 37) EXPECT_EQ(PreviewSourceIndex(x, y, 512), y * 512 + x);
}

TEST(PreviewSourceIndex, EnlargingRepeatsSourcePixelsAndReachesTheLastOne) {
    // 980 drawn over 512: source column c covers drawn columns with x * 512 / 980 == c.
    EXPECT_EQ(PreviewSourceIndex(1, 0, 980), 0);
    EXPECT_EQ(PreviewSourceIndex(2, 0, 980), 1);  // 1024 / 980
    EXPECT_EQ(PreviewSourceIndex(979, 979, 980), 511 * 512 + 511);
    int previous = -1;
    for (int x = 0; x < 980; ++x) {
        int column = PreviewSourceIndex(x, 0, 980);
        EXPECT_TRUE(column == previous || column == previous + 1) << "gap at drawn column " << x;
        previous = column;
    }
    EXPECT_EQ(previous, 511);
}
