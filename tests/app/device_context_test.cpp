#include "app/ui/device_context.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/resources.h"

// A 6 x 4 client picture, filled with a marker so untouched bytes show.
struct Picture {
    static constexpr int W = 6, H = 4;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(W * H * 3, 0xAA);
    const uint8_t* At(int x, int y) const { return &bytes[(y * W + x) * 3]; }
};

TEST(SetPixel, WritesRedGreenBlueOfTheColourAtItsPlace) {
    Picture picture;
    CDC dc(picture.bytes.data(), Picture::W, Picture::H);
    EXPECT_EQ(dc.SetPixel(4, 2, RGB(10, 20, 30)), RGB(10, 20, 30));
    EXPECT_EQ(RGB(10, 20, 30), 0x001E140Au);  // 0x00BBGGRR
    const uint8_t* p = picture.At(4, 2);
    EXPECT_EQ(p[0], 10);
    EXPECT_EQ(p[1], 20);
    EXPECT_EQ(p[2], 30);
    EXPECT_EQ(picture.At(3, 2)[2], 0xAA);
    EXPECT_EQ(picture.At(5, 2)[0], 0xAA);
    EXPECT_EQ(picture.At(4, 1)[0], 0xAA);
}

TEST(SetPixel, OutsideTheClientAreaNothingIsWritten) {
    Picture picture;
    CDC dc(picture.bytes.data(), Picture::W, Picture::H);
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {Picture::W, 0}, {0, Picture::H}})
        EXPECT_EQ(dc.SetPixel(x, y, RGB(1, 2, 3)), COLORREF(-1)) << x << ", " << y;
    EXPECT_EQ(picture.bytes, Picture().bytes);
    EXPECT_LE(dc.DrawnRect().right, dc.DrawnRect().left);  // nothing to put on the window
}

TEST(DrawnRect, CoversExactlyThePixelsSet) {
    Picture picture;
    CDC dc(picture.bytes.data(), Picture::W, Picture::H);
    dc.SetPixel(2, 1, RGB(1, 1, 1));
    dc.SetPixel(4, 3, RGB(1, 1, 1));
    dc.SetPixel(3, 2, RGB(1, 1, 1));
    const CRect& r = dc.DrawnRect();
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.top, 1);
    EXPECT_EQ(r.right, 5);
    EXPECT_EQ(r.bottom, 4);
    // A new context starts empty.
    dc.Attach(picture.bytes.data(), Picture::W, Picture::H);
    EXPECT_LE(dc.DrawnRect().right, dc.DrawnRect().left);
}

TEST(DrawIcon, DrawsTheBigImageAndLeavesTransparentPixelsAlone) {
    static const char* const rows[2] = {"9 ", "F0"};
    static const IconResource icon = {{2, 2, rows}, {1, 1, rows}};
    std::vector<uint8_t> bytes(4 * 4 * 3, 0x11);
    CDC dc(bytes.data(), 4, 4);
    EXPECT_TRUE(dc.DrawIcon(1, 2, &icon));
    auto at = [&](int x, int y) { return &bytes[(y * 4 + x) * 3]; };
    EXPECT_EQ(at(1, 2)[0], 255);  // 9: red
    EXPECT_EQ(at(1, 2)[1], 0);
    EXPECT_EQ(at(2, 2)[0], 0x11);  // transparent
    EXPECT_EQ(at(1, 3)[2], 255);   // F: white
    EXPECT_EQ(at(2, 3)[0], 0);     // 0: black
    EXPECT_FALSE(dc.DrawIcon(0, 0, nullptr));
}

TEST(DrawIcon, TheAppIconIsCentredInTheMinimisedClientArea) {
    // The minimised painting puts the icon at ((w - 32 + 1) / 2, (h - 32 + 1) / 2).
    std::vector<uint8_t> bytes(37 * 40 * 3, 0x11);
    CDC dc(bytes.data(), 37, 40);
    dc.DrawIcon((37 - GetSystemMetrics(SM_CXICON) + 1) / 2, (40 - GetSystemMetrics(SM_CYICON) + 1) / 2,
                LoadIconResource(IDI_APP));
    EXPECT_EQ(dc.DrawnRect().left, 3);
    EXPECT_EQ(dc.DrawnRect().top, 4);
    EXPECT_EQ(dc.DrawnRect().Width(), 32);
    EXPECT_EQ(dc.DrawnRect().Height(), 32);
}
