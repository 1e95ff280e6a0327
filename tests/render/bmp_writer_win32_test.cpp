// The snapshot writer on Windows: the system's own image loader reads the
// file back, and the fault Windows makes that POSIX systems do not: a
// snapshot held open by another program, which the new one cannot replace.

#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "render/bmp_writer.h"
#include "tests/render/bmp_test_image.h"
#include "tests/support/decode_with_windows.h"
#include "tests/support/scratch_directory.h"

namespace {

using namespace bmp_test;

TEST(SnapshotDecoding, TheSystemSeesEveryPixelWhereItBelongs) {
    ScratchDirectory scratch;
    const std::vector<uint8_t> pixels = TestImage();
    ASSERT_NE(Write(scratch / "1.bmp", pixels), 0);
    const std::vector<uint8_t> rgb = DecodeWithWindows(scratch / "1.bmp");
    ASSERT_EQ(rgb.size(), IMAGE_BYTES);
    int32_t wrong = 0;
    for (int32_t y = 0; y < SIDE; ++y) {
        for (int32_t x = 0; x < SIDE; ++x) {
            const size_t file = (static_cast<size_t>(SIDE - 1 - y) * SIDE + x) * 3;
            const size_t seen = (static_cast<size_t>(y) * SIDE + x) * 3;
            wrong += rgb[seen] != pixels[file + 2] || rgb[seen + 1] != pixels[file + 1] ||
                     rgb[seen + 2] != pixels[file];
        }
    }
    EXPECT_EQ(wrong, 0);
}

// How the older snapshot is kept from being replaced.
struct HeldCase {
    const char* name;
    DWORD share;    // what the other program lets others do with it
    bool readOnly;  // the file's read-only attribute instead
};

class HeldSnapshot : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldSnapshot, TheOlderFileSurvivesWholeAndNothingIsLeftBeside) {
    const HeldCase& c = GetParam();
    ScratchDirectory scratch;
    const std::string target = scratch / "8.bmp";
    const std::vector<uint8_t> older = {9, 8, 7};
    WriteFileBytes(target, older);
    HANDLE held = CreateFileW(Widened(target).c_str(), GENERIC_READ, c.share, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    errno = 0;
    const int result = Write(target, TestImage());
    const int error = errno;
    CloseHandle(held);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(scratch.Entries(), std::set<std::string>{"8.bmp"}) << "no temporary file is left";
    EXPECT_EQ(ReadFileBytes(target), older);
    // Once it is let go, the next snapshot replaces it as usual.
    EXPECT_NE(Write(target, TestImage()), 0);
    EXPECT_EQ(std::filesystem::file_size(target), 54u + IMAGE_BYTES);
}

INSTANTIATE_TEST_SUITE_P(Ways, HeldSnapshot,
                         ::testing::Values(HeldCase{"open_without_sharing", 0, false},
                                           HeldCase{"open_for_reading_and_writing_only",
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE, false},
                                           HeldCase{"read_only", 0, true}),
                         [](const ::testing::TestParamInfo<HeldCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
