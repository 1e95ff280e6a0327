#include "render/bmp_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/render/file_permission_override.h"
#include "tests/render/scratch_directory.h"

namespace {

constexpr int32_t SIDE = 512;
constexpr size_t IMAGE_BYTES = 786432;

// A bottom-up BGR image whose bytes differ from place to place, with four
// plain corners: in image terms top-left red, top-right green, bottom-left
// blue, bottom-right white.
std::vector<uint8_t> TestImage() {
    std::vector<uint8_t> pixels(IMAGE_BYTES);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + i / 1536);
    const auto set = [&pixels](int32_t x, int32_t yFromTop, uint8_t r, uint8_t g, uint8_t b) {
        const size_t at = (static_cast<size_t>(SIDE - 1 - yFromTop) * SIDE + x) * 3;
        pixels[at] = b;
        pixels[at + 1] = g;
        pixels[at + 2] = r;
    };
    set(0, 0, 255, 0, 0);
    set(511, 0, 0, 255, 0);
    set(0, 511, 0, 0, 255);
    set(511, 511, 255, 255, 255);
    return pixels;
}

uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<uint32_t>(bytes[at + 3]) << 24;
}
uint32_t ReadU16(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8;
}

int Write(const std::string& name, const std::vector<uint8_t>& pixels, int32_t width = SIDE,
          int32_t height = SIDE, uint16_t bits = 24) {
    const BmpImageDesc desc = {name.c_str(), pixels.data(), width, height, bits};
    return WriteBmp(&desc);
}

struct HeaderField {
    const char* name;
    size_t offset;
    int size;
    uint32_t value;
};

class SnapshotHeader : public ::testing::TestWithParam<HeaderField> {
protected:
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
    ASSERT_GE(file.size(), 54u);
    const uint32_t value =
        field.size == 2 ? ReadU16(file, field.offset) : ReadU32(file, field.offset);
    EXPECT_EQ(value, field.value);
}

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

TEST_F(SnapshotHeader, FileIsTheHeadersThenThePixelsUnchanged) {
    ASSERT_EQ(file.size(), 54u + IMAGE_BYTES);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    const std::vector<uint8_t> pixels = TestImage();
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), file.begin() + 54));
}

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

TEST(BmpImageSize, RefusesWhatTheHeaderCannotHold) {
    EXPECT_EQ(BmpImageSize(BmpImageDesc{"x", nullptr, -4, 2, 24}), -1);
    EXPECT_EQ(BmpImageSize(BmpImageDesc{"x", nullptr, 4, -2, 24}), -1);
    EXPECT_EQ(BmpImageSize(BmpImageDesc{"x", nullptr, 65536, 65536, 32}), -1);
    EXPECT_EQ(BmpImageSize(BmpImageDesc{"x", nullptr, INT32_MAX, INT32_MAX, 65535}), -1);
    // The largest image whose file size still fits the header's 32 bits.
    EXPECT_EQ(BmpImageSize(BmpImageDesc{"x", nullptr, 1, 858993448, 40}), 4294967240);
    EXPECT_EQ(BmpImageSize(BmpImageDesc{"x", nullptr, 1, 858993449, 40}), -1);
    EXPECT_EQ(BmpImageSize(BmpImageDesc{"x", nullptr, 0, INT32_MAX, 24}), 0);
    EXPECT_EQ(BmpImageSize(BmpImageDesc{"x", nullptr, 512, 512, 24}), 786432);
}

// ImageMagick reads the file back; in its top-down RGB each corner must be
// where the image put it.
TEST(SnapshotDecoding, ImageMagickSeesEveryPixelWhereItBelongs) {
    ScratchDirectory scratch;
    const std::vector<uint8_t> pixels = TestImage();
    ASSERT_NE(Write(scratch / "1.bmp", pixels), 0);
    const std::string command = std::string("'") + KIRUNE_CONVERT + "' '" + (scratch / "1.bmp") +
                                "' -depth 8 rgb:'" + (scratch / "decoded.rgb") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<uint8_t> rgb = ReadFileBytes(scratch / "decoded.rgb");
    ASSERT_EQ(rgb.size(), IMAGE_BYTES);
    const auto at = [&rgb](int32_t x, int32_t y) {
        const size_t i = (static_cast<size_t>(y) * SIDE + x) * 3;
        return std::vector<int>{rgb[i], rgb[i + 1], rgb[i + 2]};
    };
    EXPECT_EQ(at(0, 0), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(at(511, 0), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(at(0, 511), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(at(511, 511), (std::vector<int>{255, 255, 255}));
    // And every other pixel: file row 511 - y, blue-green-red.
    int32_t wrong = 0;
    for (int32_t y = 0; y < SIDE; ++y) {
        for (int32_t x = 0; x < SIDE; ++x) {
            const size_t file = (static_cast<size_t>(SIDE - 1 - y) * SIDE + x) * 3;
            wrong += at(x, y) != std::vector<int>{pixels[file + 2], pixels[file + 1], pixels[file]};
        }
    }
    EXPECT_EQ(wrong, 0);
}

class Replacing : public ::testing::TestWithParam<size_t> {};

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

TEST(Permissions, NewFileGetsTheOrdinaryModeLessTheUmask) {
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
        ScratchDirectory scratch;
        const mode_t previous = umask(mask);
        const int result = Write(scratch / "1.bmp", TestImage());
        umask(previous);
        ASSERT_NE(result, 0);
        struct stat info = {};
        ASSERT_EQ(stat((scratch / "1.bmp").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << "umask " << std::oct << mask;
    }
}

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
    const std::set<std::string> before = scratch.Entries();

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

INSTANTIATE_TEST_SUITE_P(
    Places, Uncreatable,
    ::testing::Values(UncreatableCase{"missing_directory", "nothing", "absent/1.bmp", ENOENT},
                      UncreatableCase{"under_a_plain_file", "file", "plain/1.bmp", ENOTDIR},
                      UncreatableCase{"name_is_a_directory", "directory", "8.bmp", EISDIR}),
    [](const ::testing::TestParamInfo<UncreatableCase>& info) {
        return std::string(info.param.name);
    });

// Runs body in a child process and returns its exit code (or 128 + signal).
template <typename Body>
int InChild(Body body) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

constexpr int CANNOT_DROP_OVERRIDE = 77;

// Root writes into a read-only directory all the same, so the child gives up
// the capabilities that allow it first. Where that is not allowed the test
// is skipped and says so.
TEST(ReadOnlyDirectory, OlderFileSurvivesAndNothingIsAdded) {
    ScratchDirectory scratch;
    const std::filesystem::path dir = scratch.path / "readonly";
    std::filesystem::create_directory(dir);
    WriteFileBytes((dir / "2.bmp").string(), {9, 8, 7});
    chmod(dir.c_str(), 0555);
    const std::vector<uint8_t> pixels = TestImage();

    const int code = InChild([&]() {
        if (!DropFilePermissionOverride()) return CANNOT_DROP_OVERRIDE;
        const int result = Write((dir / "2.bmp").string(), pixels);
        return result == 0 && errno == EACCES ? 0 : 1;
    });
    chmod(dir.c_str(), 0755);
    if (code == CANNOT_DROP_OVERRIDE)
        GTEST_SKIP() << "cannot give up the capabilities that pass over file permissions here";
    EXPECT_EQ(code, 0) << "the write must fail with EACCES";
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename());
    EXPECT_EQ(names, std::set<std::string>{"2.bmp"});
    EXPECT_EQ(ReadFileBytes((dir / "2.bmp").string()), (std::vector<uint8_t>{9, 8, 7}));
}

// A write that stops part-way, here at a file-size limit (with SIGXFSZ
// ignored, as a program that writes snapshots under such a limit must do, the
// write fails with EFBIG instead of ending the process).
class ShortWrite : public ::testing::TestWithParam<rlim_t> {};

TEST_P(ShortWrite, LeavesNoBrokenFileAndTheOlderCompleteOneSurvives) {
    ScratchDirectory scratch;
    std::vector<uint8_t> older = TestImage();
    std::reverse(older.begin(), older.end());
    ASSERT_NE(Write(scratch / "8.bmp", older), 0);
    const std::vector<uint8_t> olderFile = ReadFileBytes(scratch / "8.bmp");
    const std::vector<uint8_t> pixels = TestImage();

    const rlim_t limit = GetParam();
    const int code = InChild([&]() {
        std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit small = {limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &small) != 0) return 2;
        const int overOlder = Write(scratch / "8.bmp", pixels);
        const int overOlderError = errno;
        const int fresh = Write(scratch / "16.bmp", pixels);
        const int freshError = errno;
        return overOlder == 0 && fresh == 0 && overOlderError == EFBIG && freshError == EFBIG ? 0
                                                                                              : 1;
    });
    EXPECT_EQ(code, 0) << "both writes must fail with EFBIG";
    EXPECT_EQ(scratch.Entries(), std::set<std::string>{"8.bmp"});
    EXPECT_EQ(ReadFileBytes(scratch / "8.bmp"), olderFile);
}

// No byte at all, part of the headers, part of the pixels, all but the last byte.
INSTANTIATE_TEST_SUITE_P(Limits, ShortWrite,
                         ::testing::Values(rlim_t{0}, rlim_t{20}, rlim_t{100000},
                                           rlim_t{54 + IMAGE_BYTES - 1}),
                         [](const ::testing::TestParamInfo<rlim_t>& info) {
                             return "limit_" + std::to_string(info.param) + "_bytes";
                         });

}  // namespace
