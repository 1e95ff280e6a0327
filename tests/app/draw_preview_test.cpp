#include "app/draw_preview.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

#include "case_name.h"

// The preview as the render dialog has always drawn it: every pixel of the
// square on its own, one SetPixel each, from the source pixel at
// ((y * 512) / size, (x * 512) / size).
static void DrawPreviewPixelByPixel(CDC* pDC, const uint8_t* src, int size) {
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const uint8_t* pixel = src + ((y * 512) / size * 512 + (x * 512) / size) * 4;
            pDC->SetPixel(120 + x, 10 + y, RGB(pixel[0], pixel[1], pixel[2]));
        }
}

// A source of random colours, so that a pixel taken from the wrong place
// shows; its unused fourth bytes are random too and must not be drawn.
static std::vector<uint8_t> RandomSource() {
    std::mt19937 random(20240607);
    std::vector<uint8_t> source(512 * 512 * 4);
    for (uint8_t& byte : source) byte = uint8_t(random());
    return source;
}

// A client picture with a few pixels of slack at the end of each row, as a
// shared picture larger than the window has.
struct Client {
    int width, height, stride;
    std::vector<PicturePixel> pixels;
    Client(int w, int h)
        : width(w), height(h), stride(w + 3), pixels(size_t(w + 3) * h, 0x5A5A5A5A) {}
    CDC Context() { return CDC(pixels.data(), width, height, stride); }
};

// Client areas, and the side of square drawn in them: the square the window
// would have, and squares that reach past the client area's edge.
class DrawPreviewTest : public testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(DrawPreviewTest, DrawsExactlyWhatOneSetPixelPerPixelDraws) {
    auto [width, height, size] = GetParam();
    const std::vector<uint8_t> source = RandomSource();
    Client fast(width, height), plain(width, height);
    CDC fastDC = fast.Context();
    CDC plainDC = plain.Context();

    DrawPreview(&fastDC, source.data(), size);
    DrawPreviewPixelByPixel(&plainDC, source.data(), size);

    ASSERT_EQ(fast.pixels, plain.pixels) << width << " x " << height << ", square " << size;
    const CRect& a = fastDC.DrawnRect();
    const CRect& b = plainDC.DrawnRect();
    EXPECT_EQ(std::tie(a.left, a.top, a.right, a.bottom),
              std::tie(b.left, b.top, b.right, b.bottom));
}

INSTANTIATE_TEST_SUITE_P(
    Squares, DrawPreviewTest,
    testing::Values(std::make_tuple(250, 200, 120),     // shrunk: columns skipped
                    std::make_tuple(642, 532, 512),     // one to one
                    std::make_tuple(643, 534, 513),     // enlarged by one: a single doubled row
                    std::make_tuple(1110, 1000, 980),   // enlarged: most rows repeated
                    std::make_tuple(1650, 1554, 1520),  // enlarged about three times
                    std::make_tuple(131, 21, 1),        // a single pixel
                    std::make_tuple(138, 40, 7),        // a few pixels from far apart
                    std::make_tuple(300, 200, 250),     // reaches past the bottom edge
                    std::make_tuple(200, 600, 120),     // reaches past the right edge
                    std::make_tuple(100, 5, 64)),       // starts outside the client area
    [](const testing::TestParamInfo<DrawPreviewTest::ParamType>& info) {
        return CaseName("client_", std::get<0>(info.param), "x", std::get<1>(info.param),
                        "_square_", std::get<2>(info.param));
    });

TEST(DrawPreview, NothingIsDrawnForSizeZero) {
    const std::vector<uint8_t> source = RandomSource();
    Client client(130, 20);
    CDC dc = client.Context();
    DrawPreview(&dc, source.data(), 0);
    EXPECT_EQ(client.pixels, Client(130, 20).pixels);
    EXPECT_LE(dc.DrawnRect().right, dc.DrawnRect().left);
}
