#include "app/icon_png.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/resources.h"

// ImageMagick decodes what EncodeIconPng wrote; the pixels must be the
// artwork's, transparency included.
static std::vector<uint8_t> DecodeWithImageMagick(const std::vector<uint8_t>& png, int* width,
                                                  int* height) {
    // Each case may run in a process of its own at the same time as the others.
    std::string path = testing::TempDir() + "icon_png_test_" +
                       testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                       std::to_string(getpid()) + ".png";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    std::fwrite(png.data(), 1, png.size(), file);
    std::fclose(file);
    std::string identify = "identify -format '%w %h' '" + path + "'";
    std::FILE* pipe = popen(identify.c_str(), "r");
    EXPECT_EQ(std::fscanf(pipe, "%d %d", width, height), 2);
    pclose(pipe);
    std::string convert = "convert '" + path + "' -depth 8 rgba:-";
    pipe = popen(convert.c_str(), "r");
    std::vector<uint8_t> pixels;
    int c;
    while ((c = std::fgetc(pipe)) != EOF) pixels.push_back(uint8_t(c));
    EXPECT_EQ(pclose(pipe), 0) << "ImageMagick could not read the PNG";
    std::remove(path.c_str());
    return pixels;
}

TEST(EncodeIconPng, ImageMagickReadsTheArtworkBack) {
    const IconImage& image = LoadIconResource(IDI_APP)->big;
    int width = 0, height = 0;
    std::vector<uint8_t> decoded = DecodeWithImageMagick(EncodeIconPng(image), &width, &height);
    ASSERT_EQ(width, 32);
    ASSERT_EQ(height, 32);
    ASSERT_EQ(decoded.size(), 32u * 32 * 4);
    std::vector<uint8_t> expected(32 * 32 * 4);
    IconImageToRgba(image, expected.data());
    EXPECT_EQ(decoded, expected);
}

TEST(EncodeIconPng, TransparentPixelsAndPaletteColoursSurvive) {
    static const char* const rows[3] = {" 9C", "B F", "0E "};
    IconImage image = {3, 3, rows};
    int width = 0, height = 0;
    std::vector<uint8_t> decoded = DecodeWithImageMagick(EncodeIconPng(image), &width, &height);
    ASSERT_EQ(decoded.size(), 3u * 3 * 4);
    auto pixel = [&](int x, int y) {
        const uint8_t* p = &decoded[(y * 3 + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(0, 0)[3], 0);
    EXPECT_EQ(pixel(1, 0), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(2, 0), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(pixel(0, 1), (std::vector<int>{255, 255, 0, 255}));
    EXPECT_EQ(pixel(1, 2), (std::vector<int>{0, 255, 255, 255}));
}
