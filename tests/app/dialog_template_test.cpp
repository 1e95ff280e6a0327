/*
 * Checks the path from a font's size to pixel positions in a dialog: the rounding division, the
 * base units taken from the letter widths, the conversion of single coordinates, and then the
 * render dialog's buttons laid out at several base units. The layout test rests on the steps
 * before it, since a rounding error there moves a button's edge by a pixel. Its limits of 120, 130
 * and 20 pixels are the room the preview drawing counts on.
 */
#include "app/ui/dialog_template.h"

#include <gtest/gtest.h>

#include <tuple>

#include "app/resources.h"
#include "case_name.h"

// MulDiv rounds to the nearest whole number, halves away from zero, and
// works past the range of the product.
class MulDivTest : public testing::TestWithParam<std::tuple<int, int, int, int>> {};

TEST_P(MulDivTest, RoundsToNearest) {
    auto [a, b, c, expected] = GetParam();
    EXPECT_EQ(MulDiv(a, b, c), expected) << a << " * " << b << " / " << c;
}

// The row with 0x40000000 needs a product wider than 32 bits: times 8 it is 2^33, and over 16 that
// is 2^29, or 0x20000000. The last row fixes -1 as the answer for a zero divisor.
INSTANTIATE_TEST_SUITE_P(Cases, MulDivTest,
                         testing::Values(std::make_tuple(326, 6, 4, 489),   // exact
                                         std::make_tuple(273, 13, 8, 444),  // 443.625 up
                                         std::make_tuple(7, 7, 4, 12),      // 12.25 down
                                         std::make_tuple(5, 3, 2, 8),       // 7.5 away from 0
                                         std::make_tuple(-5, 3, 2, -8),     // -7.5 away from 0
                                         std::make_tuple(5, -3, 2, -8),
                                         std::make_tuple(-5, -3, -2, -8),
                                         std::make_tuple(0x40000000, 8, 16, 0x20000000),
                                         std::make_tuple(1, 1, 0, -1)),  // no division by 0
                         [](const testing::TestParamInfo<MulDivTest::ParamType>& info) {
                             // The name uses only the three inputs, so two rows with equal inputs
                             // would get the same name, which GoogleTest refuses. The row (-5, 3,
                             // 2) becomes "minus5_times_3_over_2".
                             return CaseName(std::get<0>(info.param), "_times_",
                                             std::get<1>(info.param), "_over_",
                                             std::get<2>(info.param));
                         });

TEST(ComputeBaseUnits, RoundsTheAverageLetterWidth) {
    // 52 letters: 338 px average 6.5 -> 7 (half up); 337 -> 6.48 -> 6; 390 -> 7.5 -> 8.
    EXPECT_EQ(ComputeBaseUnits(338, 13).x, 7);
    EXPECT_EQ(ComputeBaseUnits(337, 13).x, 6);
    EXPECT_EQ(ComputeBaseUnits(390, 13).x, 8);
    // The height passes through unchanged; only the width is an average.
    EXPECT_EQ(ComputeBaseUnits(338, 13).y, 13);
}

TEST(DialogUnits, FourHorizontalAndEightVerticalUnitsMakeOneBaseUnit) {
    DialogBaseUnits base = {6, 12};
    EXPECT_EQ(DialogUnitsToPixelsX(4, base), 6);
    EXPECT_EQ(DialogUnitsToPixelsY(8, base), 12);
    EXPECT_EQ(DialogUnitsToPixelsX(326, base), 489);
    // 273 * 12 / 8 is 409.5, so the half is rounded up to 410.
    EXPECT_EQ(DialogUnitsToPixelsY(273, base), 410);
}

// With any plausible dialog font, the render dialog's buttons stay left of
// the preview, which starts 120 pixels in, and inside the dialog.
class RenderDialogLayoutTest : public testing::TestWithParam<DialogBaseUnits> {};

// GoogleTest finds this overload through the parameter's type, so it has to stay in the same
// namespace as DialogBaseUnits.
void PrintTo(const DialogBaseUnits& base, std::ostream* out) {
    *out << "base units " << base.x << " x " << base.y;
}

TEST_P(RenderDialogLayoutTest, ButtonsLeaveRoomForThePreview) {
    DialogBaseUnits base = GetParam();
    const DialogTemplate* t = FindDialogTemplate(IDD_RENDER);
    ASSERT_NE(t, nullptr);
    int dialogWidth = DialogUnitsToPixelsX(t->cx, base);
    int dialogHeight = DialogUnitsToPixelsY(t->cy, base);
    int previousBottom = 0;
    // The controls must be listed from top to bottom, because each is compared only with the one
    // before it.
    for (int i = 0; i < t->controlCount; ++i) {
        const DialogControl& c = t->controls[i];
        // Position and size are converted and rounded separately, which can differ from converting
        // their sum. Render at base width 6 has 7 -> 11 and 51 -> 77, so its edge is at 88, while
        // 58 units at once give 87. At base width 8 the edge is 14 + 102 = 116, just inside the
        // limit.
        int right = DialogUnitsToPixelsX(c.x, base) + DialogUnitsToPixelsX(c.cx, base);
        int top = DialogUnitsToPixelsY(c.y, base);
        int bottom = top + DialogUnitsToPixelsY(c.cy, base);
        EXPECT_LT(right, 120) << c.text;
        EXPECT_LE(bottom, dialogHeight) << c.text;
        // The comparison is strict, so at least one free pixel row lies between two buttons and
        // above the first.
        EXPECT_GT(top, previousBottom) << c.text << " overlaps the button above";
        previousBottom = bottom;
    }
    // The preview's side is the smaller of width - 130 and height - 20, so both checks together
    // leave it at least one pixel.
    EXPECT_GT(dialogWidth, 130);
    EXPECT_GT(dialogHeight, 20);
}

INSTANTIATE_TEST_SUITE_P(Fonts, RenderDialogLayoutTest,
                         testing::Values(DialogBaseUnits{6, 12}, DialogBaseUnits{7, 13},
                                         DialogBaseUnits{7, 15}, DialogBaseUnits{8, 16}),
                         [](const testing::TestParamInfo<DialogBaseUnits>& info) {
                             return CaseName("base_", info.param.x, "_by_", info.param.y);
                         });
