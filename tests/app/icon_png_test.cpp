/*
 * Encodes icons as PNG, has ImageMagick decode them, and compares the raw pixels, so the encoder
 * is judged by an independent reader. The bytes go to a temporary file, which two shell commands
 * read: one for the size, one for the pixels. The helpers return void because GoogleTest's ASSERT
 * macros need that, and a failed ASSERT leaves only the function it is in; the tests therefore
 * wrap the decoding in ASSERT_NO_FATAL_FAILURE. KIRUNE_CONVERT has to name a runnable ImageMagick
 * command.
 */
#include "app/icon_png.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/resources.h"

namespace {

// The pixels lie row by row without padding, four bytes each: red, green, blue, alpha.
struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// Runs a command and gives everything it wrote; a command that cannot be
// started, or that ends with a failure, fails the test.
void ReadCommandOutput(const std::string& command, std::vector<uint8_t>* out) {
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr) << "cannot start: " << command;
    // An int, not a char, keeps the byte 0xFF distinct from EOF; binary pixel data contains it
    // often.
    int c;
    while ((c = std::fgetc(pipe)) != EOF) out->push_back(uint8_t(c));
    // popen succeeds as soon as the shell starts, so a missing program shows only here, as a
    // nonzero exit status.
    ASSERT_EQ(pclose(pipe), 0) << "ImageMagick could not read the PNG: " << command;
}

// ImageMagick decodes what EncodeIconPng wrote; the pixels must be the
// artwork's, transparency included.
void DecodeWithImageMagick(const std::vector<uint8_t>& png, Decoded* decoded) {
    // Each case may run in a process of its own at the same time as the others.
    const std::string path = testing::TempDir() + "icon_png_test_" +
                             testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                             std::to_string(getpid()) + ".png";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << "cannot create " << path;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // fclose comes first in the condition so that the file is closed even after a short write. It
    // also reports errors from flushing buffered bytes.
    ASSERT_TRUE(std::fclose(file) == 0 && written) << "cannot write " << path;

    const std::string convert = std::string("'") + KIRUNE_CONVERT + "' '" + path + "'";
    std::vector<uint8_t> size;
    ReadCommandOutput(convert + " -format '%w %h' info:", &size);
    // Depth 8 fixes one byte per channel, which the tests' size checks rely on.
    ReadCommandOutput(convert + " -depth 8 rgba:-", &decoded->rgba);
    std::remove(path.c_str());
    // sscanf needs a terminated string, and the command's output has no terminating zero.
    size.push_back(0);
    ASSERT_EQ(std::sscanf(reinterpret_cast<const char*>(size.data()), "%d %d", &decoded->width,
                          &decoded->height),
              2)
        << "ImageMagick gave no size: " << size.data();
}

}  // namespace

TEST(EncodeIconPng, ImageMagickReadsTheArtworkBack) {
    const IconImage& image = LoadIconResource(IDI_APP)->big;
    Decoded decoded;
    ASSERT_NO_FATAL_FAILURE(DecodeWithImageMagick(EncodeIconPng(image), &decoded));
    ASSERT_EQ(decoded.width, 32);
    ASSERT_EQ(decoded.height, 32);
    ASSERT_EQ(decoded.rgba.size(), 32u * 32 * 4);
    std::vector<uint8_t> expected(32 * 32 * 4);
    // The expected pixels come from IconImageToRgba, so this shows that encoder and converter
    // agree; the next test compares with literal colours.
    IconImageToRgba(image, expected.data());
    EXPECT_EQ(decoded.rgba, expected);
}

TEST(EncodeIconPng, TransparentPixelsAndPaletteColoursSurvive) {
    static const char* const rows[3] = {" 9C", "B F", "0E "};
    IconImage image = {3, 3, rows};
    Decoded decoded;
    ASSERT_NO_FATAL_FAILURE(DecodeWithImageMagick(EncodeIconPng(image), &decoded));
    ASSERT_EQ(decoded.width, 3);
    ASSERT_EQ(decoded.height, 3);
    ASSERT_EQ(decoded.rgba.size(), 3u * 3 * 4);
    auto pixel = [&](int x, int y) {
        const uint8_t* p = &decoded.rgba[(y * 3 + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    // Only the alpha counts for a transparent pixel; its colour is left open.
    EXPECT_EQ(pixel(0, 0)[3], 0);
    EXPECT_EQ(pixel(1, 0), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(2, 0), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(pixel(0, 1), (std::vector<int>{255, 255, 0, 255}));
    EXPECT_EQ(pixel(1, 2), (std::vector<int>{0, 255, 255, 255}));
}
