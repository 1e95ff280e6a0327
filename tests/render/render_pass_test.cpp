/*
 * Runs whole render passes on the process-wide context and checks the pass counter, the averaged
 * display, the 8-bit preview and the snapshot files. Most tests use workers that add nothing, so a
 * test can plant sums in the accumulation buffer and know exactly what the pass must make of them;
 * the last ones trace the real scene. Since the context is shared by the whole process, the
 * fixtures that run passes reset it before and after each test and shut the renderer down in
 * between. Snapshots go to the current directory, which those fixtures point at a scratch
 * directory.
 */
#include "render/render_pass.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "render/bmp_writer.h"
#include "render/render_context.h"
#include "render/snapshot.h"
#include "tests/render/context_reset.h"
#include "tests/render/thread_blocks.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/snapshot_names.h"

namespace {

// Workers that take and free tiles but add nothing: the passes run through
// the real pool at once, and the test decides what the sums are.
int32_t EmptyTileWorker(WorkerPool* pool) {
    return RunWorker(pool, [](const TileJob&) {});
}

class PassWithEmptyTiles : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRenderContext();
        renderContext.pool = WorkerPool::Create(EmptyTileWorker, 2, 16);
        ASSERT_NE(renderContext.pool, nullptr);
    }
    void TearDown() override {
        // ResetRenderContext leaves the pointers alone, so the pool has to go through
        // ShutdownRenderer. Without it the next SetUp would overwrite a live pool's pointer, and
        // the test that needs a null pool would fail.
        ShutdownRenderer();
        ResetRenderContext();
    }

    ScratchDirectory scratch;
    // Must stay below scratch: its initialiser uses scratch.path, and being declared later it is
    // destroyed first, while the directory object still exists.
    CurrentDirectory inScratch{scratch.path};
};

TEST_F(PassWithEmptyTiles, SnapshotsAtPowersOfTwoOnly) {
    for (int32_t pass = 1; pass <= 17; ++pass) {
        ASSERT_EQ(RenderPass(), 0);
        EXPECT_EQ(GetPassCount(), pass);
        EXPECT_EQ(renderContext.passCount, static_cast<float>(pass));
        // Written at 1, 2, 4, 8, 16; nothing new at 3, 5-7, 9-15, 17.
        EXPECT_EQ(scratch.Entries(), SnapshotsUpTo(pass)) << "after pass " << pass;
        // The exponent names the next snapshot due. After pass 5, floor(log2(5)) + 1 is 3, so the
        // next file is 8.bmp.
        EXPECT_EQ(renderContext.snapshotExponent,
                  static_cast<int32_t>(std::floor(std::log2(pass))) + 1);
        // No tile may still be in work once RenderPass has returned.
        EXPECT_EQ(renderContext.pool->BusyCount(), 0);
    }
    EXPECT_EQ(renderContext.failedSnapshotCount, 0);
    EXPECT_EQ(std::filesystem::file_size(scratch / "16.bmp"), 786432u + 54u);
}

TEST_F(PassWithEmptyTiles, TileJobsAreTheFourQuadrants) {
    // Filled with junk so that the bounds checked below can only have come from this pass.
    std::memset(renderContext.tileJobs, 0x5A, sizeof renderContext.tileJobs);
    RenderPass();
    // The upper bounds are exclusive: 256 ends one tile and starts its neighbour, so the four
    // cover the 512x512 image without a gap or an overlap.
    const TileJob expected[4] = {
        {0, 256, 0, 256}, {256, 512, 0, 256}, {0, 256, 256, 512}, {256, 512, 256, 512}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(renderContext.tileJobs[i].x0, expected[i].x0) << i;
        EXPECT_EQ(renderContext.tileJobs[i].x1, expected[i].x1) << i;
        EXPECT_EQ(renderContext.tileJobs[i].y0, expected[i].y0) << i;
        EXPECT_EQ(renderContext.tileJobs[i].y1, expected[i].y1) << i;
    }
}

TEST_F(PassWithEmptyTiles, ResumesWithTheNextPowerOfTwoNotYetWritten) {
    // As after a second press of Render: the count and exponent go on.
    renderContext.passCount = 5.0f;
    // 2^3 = 8 is due next, so passes 6 and 7 write nothing and pass 8 writes 8.bmp.
    renderContext.snapshotExponent = 3;
    RenderPass();
    RenderPass();
    EXPECT_TRUE(scratch.Entries().empty());
    RenderPass();
    EXPECT_EQ(scratch.Entries(), std::set<std::string>{"8.bmp"});
    EXPECT_EQ(renderContext.snapshotExponent, 4);
}

// The planted cell is the pixel at x = 4, y = 3. The count starts at 1 and the pass raises it
// before dividing, so the divisor is 2.
TEST_F(PassWithEmptyTiles, AveragesTheSumsAndTonemapsThemIntoThePreview) {
    // Pass 2 divides by 2: sums of 2 give 1.0, of 1 give 0.5, negatives 0.
    float* cell = renderContext.accumulation[3 * IMAGE_WIDTH + 4];
    cell[0] = 2.0f;
    cell[1] = 1.0f;
    cell[2] = -6.0f;
    renderContext.accumulation[0][0] = std::nanf("");
    renderContext.passCount = 1.0f;
    // Exponent 2 means the next file is due at pass 4.
    renderContext.snapshotExponent = 2;  // no file this time
    RenderPass();
    const float* shown = renderContext.display[3 * IMAGE_WIDTH + 4];
    EXPECT_EQ(shown[0], 1.0f);
    EXPECT_EQ(shown[1], 0.5f);
    EXPECT_EQ(shown[2], 0.0f);
    const uint8_t* pixel = GetPreviewImage() + (3 * IMAGE_WIDTH + 4) * 4;
    // The preview byte is the average times 255, cut off and not rounded: 0.5 gives 127.5 and is
    // stored as 127.
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 127);
    EXPECT_EQ(pixel[2], 0);
    // A NaN sum stays NaN in the display, but must come out as 0 in the preview.
    EXPECT_TRUE(std::isnan(renderContext.display[0][0]));
    EXPECT_EQ(GetPreviewImage()[0], 0);
}

// Covers both changes between preview and file: the rows are turned upside down and the channels
// go from red-green-blue to blue-green-red.
TEST_F(PassWithEmptyTiles, SnapshotHoldsThePreviewBottomUpInBlueGreenRed) {
    // Distinct colours at the four corners: sums on pass 1 are the averages.
    const struct {
        int32_t x, y;
        float r, g, b;
    } corners[] = {{0, 0, 1.0f, 0.0f, 0.0f},
                   {511, 0, 0.0f, 1.0f, 0.0f},
                   {0, 511, 0.0f, 0.0f, 1.0f},
                   {511, 511, 1.0f, 1.0f, 0.5f}};
    for (const auto& c : corners) {
        float* cell = renderContext.accumulation[c.y * IMAGE_WIDTH + c.x];
        cell[0] = c.r;
        cell[1] = c.g;
        cell[2] = c.b;
    }
    RenderPass();
    const std::vector<uint8_t> file = ReadFileBytes(scratch / "1.bmp");
    ASSERT_EQ(file.size(), 54u + 786432u);
    const auto at = [&file](int32_t x, int32_t y) {
        // File row 0 is the bottom of the image. Pixel (0, 511) is therefore at byte 54, and (0,
        // 0) is at 54 + 511 * 512 * 3 = 784950. Rows of 1536 bytes need no padding.
        const size_t offset = 54 + (static_cast<size_t>(511 - y) * 512 + x) * 3;
        return std::vector<uint8_t>(file.begin() + offset, file.begin() + offset + 3);
    };
    // The first pixel bytes of the file: blue, green, red of (0, 511).
    EXPECT_EQ(at(0, 511), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(at(511, 511), (std::vector<uint8_t>{127, 255, 255}));
    EXPECT_EQ(at(0, 0), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(at(511, 0), (std::vector<uint8_t>{0, 255, 0}));
    // A pixel nobody planted stays black, so the corner colours have not spread.
    EXPECT_EQ(at(100, 100), (std::vector<uint8_t>{0, 0, 0}));
}

TEST_F(PassWithEmptyTiles, FailedSnapshotIsRecordedAndTheScheduleMovesOn) {
    // A directory holds the name 1.bmp: the first snapshot cannot be written.
    std::filesystem::create_directory(scratch / "1.bmp");
    ASSERT_EQ(RenderPass(), 0);
    EXPECT_EQ(renderContext.failedSnapshotCount, 1);
    EXPECT_STREQ(renderContext.lastFailedSnapshot, "1.bmp");
    EXPECT_NE(renderContext.lastFailedSnapshotError, 0);
    // The exponent advances although the write failed, so 1.bmp is not tried again: pass 2 goes
    // straight to 2.bmp and the failure count stays at 1.
    EXPECT_EQ(renderContext.snapshotExponent, 1);
    EXPECT_TRUE(std::filesystem::is_directory(scratch / "1.bmp"));
    EXPECT_TRUE(std::filesystem::is_empty(scratch / "1.bmp"));

    ASSERT_EQ(RenderPass(), 0);
    EXPECT_EQ(renderContext.failedSnapshotCount, 1);
    EXPECT_EQ(scratch.Entries(), (std::set<std::string>{"1.bmp", "2.bmp"}));
    EXPECT_EQ(renderContext.snapshotExponent, 2);
}

TEST(RenderPassWithoutPool, PausesAndChangesNothing) {
    // A negative count means the system can't tell how often a thread waited, which leaves the
    // pause unprovable.
    if (TimesThisThreadBlocked() < 0) GTEST_SKIP() << "this system does not count waits";
    ResetRenderContext();
    // Holds only because the earlier fixtures shut the renderer down.
    ASSERT_EQ(renderContext.pool, nullptr);
    for (int call = 0; call < 3; ++call) {
        const long blockedBefore = TimesThisThreadBlocked();
        EXPECT_EQ(RenderPass(), 0);
        // A render loop calling it over and over must not spin a core.
        EXPECT_GT(TimesThisThreadBlocked(), blockedBefore) << "call " << call << " did not pause";
    }
    EXPECT_EQ(GetPassCount(), 0);
    EXPECT_EQ(renderContext.snapshotExponent, 0);
}

struct CountCase {
    float passCount;
    int32_t shown;
};

class PassCountTable : public ::testing::TestWithParam<CountCase> {};

// 2.5 must give 3, which rules out both cutting off and rounding halves to even.
TEST_P(PassCountTable, RoundsTheFloatCounter) {
    renderContext.passCount = GetParam().passCount;
    EXPECT_EQ(GetPassCount(), GetParam().shown);
    // No SetUp or TearDown resets the context in this suite, so the counter is put back by hand.
    renderContext.passCount = 0.0f;
}

INSTANTIATE_TEST_SUITE_P(Counts, PassCountTable,
                         ::testing::Values(CountCase{0.0f, 0}, CountCase{1.0f, 1},
                                           CountCase{16.0f, 16}, CountCase{16777216.0f, 16777216},
                                           CountCase{2.49f, 2}, CountCase{2.5f, 3}),
                         [](const ::testing::TestParamInfo<CountCase>& info) {
                             // 2.49 as "2_49": test names take letters, digits and '_'.
                             std::string name = std::to_string(info.param.passCount);
                             // std::to_string gives six decimals. "2.490000" is cut to "2.49", and
                             // "16.000000" to "16." because the point protects the zeros before
                             // it; the next line then drops a point left at the end.
                             name.erase(name.find_last_not_of('0') + 1);
                             if (name.back() == '.') name.pop_back();
                             for (char& c : name) c = c == '.' ? '_' : c;
                             return "count_" + name;
                         });

// The real renderer: workers tracing the scene.
class RealPass : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRenderContext();
        StartupRenderer();
    }
    void TearDown() override {
        ShutdownRenderer();
        ResetRenderContext();
    }

    ScratchDirectory scratch;
    CurrentDirectory inScratch{scratch.path};
};

TEST_F(RealPass, FirstPassTracesEveryPixelAndWritesTheFirstSnapshot) {
    ASSERT_EQ(RenderPass(), 0);
    EXPECT_EQ(GetPassCount(), 1);
    EXPECT_EQ(renderContext.snapshotExponent, 1);
    EXPECT_EQ(scratch.Entries(), std::set<std::string>{"1.bmp"});

    int32_t lit = 0, badDisplay = 0, fourthSet = 0;
    for (int32_t i = 0; i < PIXEL_COUNT; ++i) {
        const float* sum = renderContext.accumulation[i];
        const float* shown = renderContext.display[i];
        lit += sum[0] > 0.0f || sum[1] > 0.0f || sum[2] > 0.0f;
        for (int32_t c = 0; c < 3; ++c) {
            // One pass: the display is the sum itself, negatives cleared.
            const float expected = sum[c] < 0.0f ? 0.0f : sum[c];
            // NaN never equals itself, so a NaN in both the sum and the display has to be accepted
            // separately.
            badDisplay += !(shown[c] == expected || (std::isnan(sum[c]) && std::isnan(shown[c])));
        }
        // The fourth channel of all three buffers has to stay at zero.
        fourthSet += sum[3] != 0.0f || shown[3] != 0.0f || renderContext.preview[i][3] != 0;
    }
    EXPECT_GT(lit, PIXEL_COUNT / 2) << "most pixels see some light even with one sample";
    EXPECT_EQ(badDisplay, 0);
    EXPECT_EQ(fourthSet, 0);
}

TEST_F(RealPass, SecondPassAddsToTheSameSums) {
    RenderPass();
    // Added up in double, because a float total over so many cells would lose the small values.
    double first = 0.0;
    for (const auto& cell : renderContext.accumulation) first += cell[0] + cell[1] + cell[2];
    RenderPass();
    double second = 0.0;
    for (const auto& cell : renderContext.accumulation) second += cell[0] + cell[1] + cell[2];
    // Two samples a pixel now; their totals agree to within the noise.
    EXPECT_GT(second, 1.5 * first);
    // The ratio should be near 2. A second pass that replaced the sums would leave it near 1, and
    // a NaN in any summed channel fails both comparisons.
    EXPECT_LT(second, 2.5 * first);
    EXPECT_EQ(scratch.Entries(), (std::set<std::string>{"1.bmp", "2.bmp"}));
}

}  // namespace
