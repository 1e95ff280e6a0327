/*
 * Writes small and full-size images into scratch directories, reads the files back as raw bytes
 * and compares them with numbers written out by hand: 54 bytes of headers, then the pixel data as
 * it was given. The header tests share one file kept in memory for the whole suite, while the
 * other file tests work in a directory of their own. The size calculation is tested directly,
 * without a file. Failing writes are judged by the zero result, by errno and by a directory
 * listing that must not change, and then by a write that must succeed.
 */
#include "render/bmp_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/render/bmp_test_image.h"
#include "tests/support/scratch_directory.h"

namespace {

using namespace bmp_test;

// One header field to look up. A size of 2 reads 16 bits and any other value reads 32. The name
// also ends up in the test's name, so it may hold only letters, digits and underscores.
struct HeaderField {
    const char* name;
    size_t offset;
    int size;
    uint32_t value;
};

class SnapshotHeader : public ::testing::TestWithParam<HeaderField> {
protected:
    // GoogleTest treats the TEST_P and TEST_F groups of this fixture as two suites, so this runs
    // once for each. The image is read into memory here, and the tests never touch the file on
    // disk.
    static void SetUpTestSuite() {
        scratch = new ScratchDirectory;
        ASSERT_NE(Write(*scratch / "1.bmp", TestImage()), 0);
        file = ReadFileBytes(*scratch / "1.bmp");
    }
    static void TearDownTestSuite() {
        delete scratch;
        scratch = nullptr;
    }
    static ScratchDirectory* scratch;
    static std::vector<uint8_t> file;
};
ScratchDirectory* SnapshotHeader::scratch = nullptr;
std::vector<uint8_t> SnapshotHeader::file;

TEST_P(SnapshotHeader, FieldIsLittleEndianAtItsOffset) {
    const HeaderField& field = GetParam();
    // Stops a short or missing file here, before the reads below go past its end.
    ASSERT_GE(file.size(), 54u);
    const uint32_t value =
        field.size == 2 ? ReadU16(file, field.offset) : ReadU32(file, field.offset);
    EXPECT_EQ(value, field.value);
}

// The offsets follow one another without a gap up to 54, where the pixels start. 786432 is 512 *
// 512 * 3 and bfSize adds the 54 header bytes to it. 0x4D42 is stored low byte first, as 0x42 'B'
// and 0x4D 'M'.
INSTANTIATE_TEST_SUITE_P(
    Fields, SnapshotHeader,
    ::testing::Values(HeaderField{"bfType", 0, 2, 0x4D42}, HeaderField{"bfSize", 2, 4, 786486},
                      HeaderField{"bfReserved1", 6, 2, 0}, HeaderField{"bfReserved2", 8, 2, 0},
                      HeaderField{"bfOffBits", 10, 4, 54}, HeaderField{"biSize", 14, 4, 40},
                      HeaderField{"biWidth", 18, 4, 512}, HeaderField{"biHeight", 22, 4, 512},
                      HeaderField{"biPlanes", 26, 2, 1}, HeaderField{"biBitCount", 28, 2, 24},
                      HeaderField{"biCompression", 30, 4, 0},
                      HeaderField{"biSizeImage", 34, 4, 786432},
                      HeaderField{"biXPelsPerMeter", 38, 4, 0},
                      HeaderField{"biYPelsPerMeter", 42, 4, 0}, HeaderField{"biClrUsed", 46, 4, 0},
                      HeaderField{"biClrImportant", 50, 4, 0}),
    [](const ::testing::TestParamInfo<HeaderField>& info) { return std::string(info.param.name); });

// A TEST_F has no parameter even in this fixture, so GetParam must not be called here.
TEST_F(SnapshotHeader, FileIsTheHeadersThenThePixelsUnchanged) {
    ASSERT_EQ(file.size(), 54u + IMAGE_BYTES);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    const std::vector<uint8_t> pixels = TestImage();
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), file.begin() + 54));
}

// imageSize is worked out by hand as bits / 8 * height * width, for example 4 * 5 * 3 = 60 for the
// 3x5 image of 32 bits. The rows in the table are all multiples of four bytes long, so row padding
// never enters into it.
struct SizeCase {
    int32_t width, height;
    uint16_t bits;
    uint32_t imageSize;
};

class OtherSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(OtherSizes, ImageSizeIsBytesPerPixelTimesHeightTimesWidth) {
    const SizeCase& c = GetParam();
    ScratchDirectory scratch;
    const std::vector<uint8_t> pixels(c.imageSize, 0x3C);
    ASSERT_NE(Write(scratch / "x.bmp", pixels, c.width, c.height, c.bits), 0);
    const std::vector<uint8_t> file = ReadFileBytes(scratch / "x.bmp");
    // For the 0x0 case this asks for a file of exactly 54 bytes: headers and nothing after them.
    ASSERT_EQ(file.size(), 54u + c.imageSize);
    EXPECT_EQ(ReadU32(file, 2), 54u + c.imageSize);
    EXPECT_EQ(ReadU32(file, 18), static_cast<uint32_t>(c.width));
    EXPECT_EQ(ReadU32(file, 22), static_cast<uint32_t>(c.height));
    EXPECT_EQ(ReadU16(file, 28), c.bits);
    EXPECT_EQ(ReadU32(file, 34), c.imageSize);
}

INSTANTIATE_TEST_SUITE_P(Sizes, OtherSizes,
                         ::testing::Values(SizeCase{4, 2, 24, 24}, SizeCase{3, 5, 32, 60},
                                           SizeCase{8, 1, 8, 8}, SizeCase{0, 0, 24, 0},
                                           SizeCase{1024, 3, 24, 9216}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height) + "_" +
                                    std::to_string(info.param.bits) + "_bits";
                         });

// The size comes from the dimensions and the depth alone, so the pixel pointer can be null. A
// refusal is -1, which keeps it apart from 0, the valid size of an empty image.
TEST(BmpImageSize, RefusesWhatTheHeaderCannotHold) {
    EXPECT_EQ(BmpImageSize(BmpImageDesc{"x", nullptr, -4, 2, 24}), -1);
    EXPECT_EQ(BmpImageSize(BmpImageDesc{"x", nullptr, 4, -2, 24}), -1);
    // 65536 * 65536 * 4 is 2^34 bytes, more than a 32-bit field can hold.
    EXPECT_EQ(BmpImageSize(BmpImageDesc{"x", nullptr, 65536, 65536, 32}), -1);
    // About 2^62 pixels of 8191 bytes each: the plain product overflows even 64 bits, so a wrapped
    // result must not pass for a valid size.
    EXPECT_EQ(BmpImageSize(BmpImageDesc{"x", nullptr, INT32_MAX, INT32_MAX, 65535}), -1);
    // The largest image whose file size still fits the header's 32 bits.
    EXPECT_EQ(BmpImageSize(BmpImageDesc{"x", nullptr, 1, 858993448, 40}), 4294967240);
    // 858993448 rows of 5 bytes plus 54 make 4294967294, just within 32 bits. One more row makes
    // 4294967299, which is past 4294967295.
    EXPECT_EQ(BmpImageSize(BmpImageDesc{"x", nullptr, 1, 858993449, 40}), -1);
    EXPECT_EQ(BmpImageSize(BmpImageDesc{"x", nullptr, 0, INT32_MAX, 24}), 0);
    EXPECT_EQ(BmpImageSize(BmpImageDesc{"x", nullptr, 512, 512, 24}), 786432);
}

class Replacing : public ::testing::TestWithParam<size_t> {};

// The parameter is the older file's length. The 2000000-byte case would show a tail of 0xEE bytes
// if the new image were written over the old one without cutting it off.
TEST_P(Replacing, AnExistingFileIsReplacedCompletely) {
    ScratchDirectory scratch;
    WriteFileBytes(scratch / "4.bmp", std::vector<uint8_t>(GetParam(), 0xEE));
    ASSERT_NE(Write(scratch / "4.bmp", TestImage()), 0);
    const std::vector<uint8_t> file = ReadFileBytes(scratch / "4.bmp");
    ASSERT_EQ(file.size(), 54u + IMAGE_BYTES);
    const std::vector<uint8_t> pixels = TestImage();
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), file.begin() + 54));
    EXPECT_EQ(scratch.Entries(), std::set<std::string>{"4.bmp"})
        << "no temporary file is left behind";
}

// Larger than the new image, smaller, and empty.
INSTANTIATE_TEST_SUITE_P(OldSizes, Replacing,
                         ::testing::Values(size_t{2000000}, size_t{100}, size_t{0}),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return "older_file_of_" + std::to_string(info.param) + "_bytes";
                         });

// The test body knows the words "file" and "directory" in prepare and creates nothing for any
// other word. target has to go with the name it creates, "plain" or "8.bmp".
struct UncreatableCase {
    const char* name;
    const char* prepare;  // what takes the place a directory should be
    const char* target;
    int error;
};

class Uncreatable : public ::testing::TestWithParam<UncreatableCase> {};

TEST_P(Uncreatable, LeavesNothingBehindAndTheCallerGoesOn) {
    const UncreatableCase& c = GetParam();
    ScratchDirectory scratch;
    if (std::string(c.prepare) == "file") WriteFileBytes(scratch / "plain", {1, 2, 3});
    if (std::string(c.prepare) == "directory") std::filesystem::create_directory(scratch / "8.bmp");
    // Taken after the preparation, so that the listing includes what was put there on purpose.
    const std::set<std::string> before = scratch.Entries();

    // Cleared so that a code left over from the preparation can't pass for the writer's own.
    errno = 0;
    EXPECT_EQ(Write(scratch / c.target, TestImage()), 0);
    EXPECT_EQ(errno, c.error);
    EXPECT_EQ(scratch.Entries(), before);
    if (std::string(c.prepare) == "directory") {
        EXPECT_TRUE(std::filesystem::is_empty(scratch / "8.bmp"));
    }
    if (std::string(c.prepare) == "file") {
        EXPECT_EQ(ReadFileBytes(scratch / "plain"), (std::vector<uint8_t>{1, 2, 3}));
    }

    // Nothing of the failure sticks: the next snapshot is written as usual.
    EXPECT_NE(Write(scratch / "16.bmp", TestImage()), 0);
    EXPECT_EQ(std::filesystem::file_size(scratch / "16.bmp"), 54u + IMAGE_BYTES);
}

// Windows finds no path under a plain file rather than a non-directory.
#ifdef _WIN32
constexpr int UNDER_A_PLAIN_FILE = ENOENT;
#else
constexpr int UNDER_A_PLAIN_FILE = ENOTDIR;
#endif

INSTANTIATE_TEST_SUITE_P(
    Places, Uncreatable,
    ::testing::Values(UncreatableCase{"missing_directory", "nothing", "absent/1.bmp", ENOENT},
                      UncreatableCase{"under_a_plain_file", "file", "plain/1.bmp",
                                      UNDER_A_PLAIN_FILE},
                      UncreatableCase{"name_is_a_directory", "directory", "8.bmp", EISDIR}),
    [](const ::testing::TestParamInfo<UncreatableCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
