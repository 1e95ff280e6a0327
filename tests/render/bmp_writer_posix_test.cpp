// The snapshot writer where the system is POSIX: ImageMagick reads the file
// back, the file gets the ordinary permissions, and the faults only such a
// system makes (a read-only directory, a file-size limit).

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

#include "render/bmp_writer.h"
#include "tests/render/bmp_test_image.h"
#include "tests/support/file_permission_override.h"
#include "tests/support/scratch_directory.h"

namespace {

using namespace bmp_test;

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
