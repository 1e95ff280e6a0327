#include "render/snapshot.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

struct DueCase {
    int32_t passNumber;
    int32_t exponent;
    bool due;
};

class SnapshotDueTable : public ::testing::TestWithParam<DueCase> {};

TEST_P(SnapshotDueTable, FallsDueAtTheNextPowerOfTwo) {
    const DueCase& c = GetParam();
    EXPECT_EQ(SnapshotDue(c.passNumber, c.exponent), c.due)
        << c.passNumber << " against 2^" << c.exponent;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SnapshotDueTable,
    ::testing::Values(
        DueCase{0, 0, false}, DueCase{1, 0, true}, DueCase{1, 1, false}, DueCase{2, 1, true},
        DueCase{3, 2, false}, DueCase{4, 2, true}, DueCase{15, 4, false}, DueCase{16, 4, true},
        // A count that ran ahead of the exponent still falls due.
        DueCase{9, 2, true}, DueCase{16777216, 24, true}, DueCase{16777216, 25, false},
        DueCase{INT32_MAX, 30, true},
        // Beyond 2^30 no signed 32-bit power of two exists: never due, never a bad shift.
        DueCase{INT32_MAX, 31, false}, DueCase{INT32_MAX, 32, false},
        DueCase{INT32_MAX, 200, false}, DueCase{5, -1, false}),
    [](const ::testing::TestParamInfo<DueCase>& info) {
        const auto number = [](int32_t n) {
            return n < 0 ? "minus_" + std::to_string(-int64_t{n}) : std::to_string(n);
        };
        return "pass_" + number(info.param.passNumber) + "_exponent_" + number(info.param.exponent);
    });

TEST(LayoutSnapshot, BottomRowFirstInBlueGreenRedOrder) {
    // A 3 x 2 image, pixel (x, y) = (10 y + x, 100 + 10 y + x, 200 + 10 y + x, 99).
    uint8_t preview[6][4];
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            const uint8_t base = static_cast<uint8_t>(10 * y + x);
            preview[y * 3 + x][0] = base;
            preview[y * 3 + x][1] = static_cast<uint8_t>(100 + base);
            preview[y * 3 + x][2] = static_cast<uint8_t>(200 + base);
            preview[y * 3 + x][3] = 99;
        }
    }
    std::vector<uint8_t> out(18, 0xEE);
    LayoutSnapshot(preview, 3, 2, out.data());
    const std::vector<uint8_t> expected = {
        210, 110, 10, 211, 111, 11, 212, 112, 12,  // row 1, the bottom one
        200, 100, 0,  201, 101, 1,  202, 102, 2,   // row 0
    };
    EXPECT_EQ(out, expected);
}

}  // namespace
