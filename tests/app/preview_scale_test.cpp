#include "app/preview_scale.h"

#include <gtest/gtest.h>

#include <tuple>

#include "case_name.h"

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
                    std::make_tuple(0, 0, 0)),
    [](const testing::TestParamInfo<PreviewSizeTest::ParamType>& info) {
        return CaseName("client_", std::get<0>(info.param), "x", std::get<1>(info.param));
    });

// Each drawn row and column shows the source line at or before its scaled
// position.
TEST(PreviewSourceLine, ShrinkingPicksTheSourceLineAtOrBeforeThePosition) {
    // 120 drawn lines over 512: line 1 is at 4.27, line 119 at 507.7.
    EXPECT_EQ(PreviewSourceLine(0, 120), 0);
    EXPECT_EQ(PreviewSourceLine(1, 120), 4);
    EXPECT_EQ(PreviewSourceLine(119, 120), 507);
    EXPECT_EQ(PreviewSourceLine(2, 3), 341);  // 1024 / 3 = 341.3
}

TEST(PreviewSourceLine, FullSizeIsTheIdentity) {
    for (int line = 0; line < 512; ++line) EXPECT_EQ(PreviewSourceLine(line, 512), line);
}

TEST(PreviewSourceLine, EnlargingRepeatsSourceLinesAndReachesTheLastOne) {
    // 980 drawn over 512: source line c covers drawn lines with d * 512 / 980 == c.
    EXPECT_EQ(PreviewSourceLine(1, 980), 0);
    EXPECT_EQ(PreviewSourceLine(2, 980), 1);  // 1024 / 980
    EXPECT_EQ(PreviewSourceLine(979, 980), 511);
    int previous = -1;
    for (int drawn = 0; drawn < 980; ++drawn) {
        int line = PreviewSourceLine(drawn, 980);
        EXPECT_TRUE(line == previous || line == previous + 1) << "gap at drawn line " << drawn;
        previous = line;
    }
    EXPECT_EQ(previous, 511);
}
