#include "app/ui/device_context.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/resources.h"
#include "case_name.h"

// A 6 x 4 client picture inside rows of 9 pixels, filled with a marker so
// untouched pixels (and the slack at the end of each row) show.
struct Picture {
    static constexpr int W = 6, H = 4, STRIDE = 9;
    static constexpr PicturePixel MARK = 0xAAAAAAAA;
    std::vector<PicturePixel> pixels = std::vector<PicturePixel>(STRIDE * H, MARK);
    CDC Context() { return CDC(pixels.data(), W, H, STRIDE); }
    PicturePixel At(int x, int y) const { return pixels[y * STRIDE + x]; }
};

TEST(PicturePixel, IsTheDisplaysRedGreenBlueWord) {
    // 24-bit colour on X: red in bits 16-23, green 8-15, blue 0-7.
    EXPECT_EQ(ToPicturePixel(RGB(0x12, 0x34, 0x56)), 0x00123456u);
    EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x00563412u);  // 0x00BBGGRR
    for (COLORREF color : {RGB(0, 0, 0), RGB(255, 255, 255), RGB(1, 2, 3), RGB(255, 0, 128)})
        EXPECT_EQ(PicturePixelColor(ToPicturePixel(color)), color);
}

TEST(SetPixel, WritesTheColourAtItsPlace) {
    Picture picture;
    CDC dc = picture.Context();
    EXPECT_EQ(dc.SetPixel(4, 2, RGB(10, 20, 30)), RGB(10, 20, 30));
    EXPECT_EQ(picture.At(4, 2), 0x000A141Eu);
    EXPECT_EQ(picture.At(3, 2), Picture::MARK);
    EXPECT_EQ(picture.At(5, 2), Picture::MARK);
    EXPECT_EQ(picture.At(4, 1), Picture::MARK);
    EXPECT_EQ(picture.At(4, 3), Picture::MARK);
}

TEST(SetPixel, OutsideTheClientAreaNothingIsWritten) {
    Picture picture;
    CDC dc = picture.Context();
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {Picture::W, 0}, {0, Picture::H}})
        EXPECT_EQ(dc.SetPixel(x, y, RGB(1, 2, 3)), COLORREF(-1)) << x << ", " << y;
    EXPECT_EQ(picture.pixels, Picture().pixels);           // nor in the rows' slack
    EXPECT_LE(dc.DrawnRect().right, dc.DrawnRect().left);  // nothing to put on the window
}

TEST(DrawnRect, CoversExactlyThePixelsSet) {
    Picture picture;
    CDC dc = picture.Context();
    dc.SetPixel(2, 1, RGB(1, 1, 1));
    dc.SetPixel(4, 3, RGB(1, 1, 1));
    dc.SetPixel(3, 2, RGB(1, 1, 1));
    const CRect& r = dc.DrawnRect();
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.top, 1);
    EXPECT_EQ(r.right, 5);
    EXPECT_EQ(r.bottom, 4);
    // A new context starts empty.
    dc.Attach(picture.pixels.data(), Picture::W, Picture::H, Picture::STRIDE);
    EXPECT_LE(dc.DrawnRect().right, dc.DrawnRect().left);
}

// Runs wholly inside the client area are handed out, at the place SetPixel
// would write, and count as drawn; any other run is refused untouched.
struct PixelRunCase {
    int x, y, count;
    bool inside;
};

void PrintTo(const PixelRunCase& run, std::ostream* out) {
    *out << run.count << " pixels from (" << run.x << ", " << run.y << ")"
         << (run.inside ? ", inside" : ", not inside");
}

class PixelRunTest : public testing::TestWithParam<PixelRunCase> {};

TEST_P(PixelRunTest, HandsOutOnlyRunsInsideTheClientArea) {
    const PixelRunCase run = GetParam();
    Picture picture;
    CDC dc = picture.Context();
    PicturePixel* pixels = dc.PixelRun(run.x, run.y, run.count);
    if (!run.inside) {
        EXPECT_EQ(pixels, nullptr);
        EXPECT_LE(dc.DrawnRect().right, dc.DrawnRect().left);
        return;
    }
    ASSERT_NE(pixels, nullptr);
    for (int i = 0; i < run.count; ++i) pixels[i] = PicturePixel(0x10 + i);
    for (int i = 0; i < run.count; ++i)
        EXPECT_EQ(picture.At(run.x + i, run.y), PicturePixel(0x10 + i));
    const CRect& r = dc.DrawnRect();
    EXPECT_EQ(r.left, run.x);
    EXPECT_EQ(r.right, run.x + run.count);
    EXPECT_EQ(r.top, run.y);
    EXPECT_EQ(r.bottom, run.y + 1);
}

INSTANTIATE_TEST_SUITE_P(Runs, PixelRunTest,
                         testing::Values(PixelRunCase{0, 0, Picture::W, true},  // a whole row
                                         PixelRunCase{5, 3, 1, true},           // the last pixel
                                         PixelRunCase{2, 1, 3, true},
                                         PixelRunCase{2, 1, 5, false},   // one past the right edge
                                         PixelRunCase{-1, 0, 2, false},  // from left of the area
                                         PixelRunCase{0, Picture::H, 1, false},  // below it
                                         PixelRunCase{0, -1, 1, false},          // above it
                                         PixelRunCase{1, 1, 0, false}),          // no pixels at all
                         [](const testing::TestParamInfo<PixelRunCase>& info) {
                             const PixelRunCase& c = info.param;
                             return CaseName("x", c.x, "_y", c.y, "_count", c.count);
                         });

TEST(DrawIcon, DrawsTheBigImageAndLeavesTransparentPixelsAlone) {
    static const char* const rows[2] = {"9 ", "F0"};
    static const IconResource icon = {{2, 2, rows}, {1, 1, rows}};
    std::vector<PicturePixel> pixels(4 * 4, 0x111111);
    CDC dc(pixels.data(), 4, 4, 4);
    EXPECT_TRUE(dc.DrawIcon(1, 2, IconHandle(&icon)));
    auto at = [&](int x, int y) { return PicturePixelColor(pixels[y * 4 + x]); };
    EXPECT_EQ(at(1, 2), RGB(255, 0, 0));         // 9: red
    EXPECT_EQ(at(2, 2), RGB(0x11, 0x11, 0x11));  // transparent
    EXPECT_EQ(at(1, 3), RGB(255, 255, 255));     // F: white
    EXPECT_EQ(at(2, 3), RGB(0, 0, 0));           // 0: black
    EXPECT_FALSE(dc.DrawIcon(0, 0, nullptr));
}

TEST(DrawIcon, TheAppIconIsCentredInTheMinimisedClientArea) {
    // The minimised painting puts the icon at ((w - 32 + 1) / 2, (h - 32 + 1) / 2).
    std::vector<PicturePixel> pixels(37 * 40, 0x111111);
    CDC dc(pixels.data(), 37, 40, 37);
    dc.DrawIcon((37 - GetSystemMetrics(SM_CXICON) + 1) / 2,
                (40 - GetSystemMetrics(SM_CYICON) + 1) / 2, LoadIconResource(IDI_APP));
    EXPECT_EQ(dc.DrawnRect().left, 3);
    EXPECT_EQ(dc.DrawnRect().top, 4);
    EXPECT_EQ(dc.DrawnRect().Width(), 32);
    EXPECT_EQ(dc.DrawnRect().Height(), 32);
}
