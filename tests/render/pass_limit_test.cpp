// The last pass the float counter can count: 2^24. One more pass still runs
// and counts at 2^24 - 1; from 2^24 on a pass adds nothing and changes nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "render/render_context.h"
#include "render/render_pass.h"
#include "tests/render/context_reset.h"
#include "tests/render/thread_blocks.h"
#include "tests/support/scratch_directory.h"

namespace {

constexpr float LIMIT = 16777216.0f;  // 2^24

std::atomic<int32_t> tilesTraced{0};

// Each tile adds exactly 1 to the red sum of its pixels and is counted, so
// the test can tell whether a pass reached the workers and what it added.
int32_t AddingWorker(WorkerPool* pool) {
    return RunWorker(pool, [](const TileJob& job) {
        for (int32_t y = job.y0; y < job.y1; ++y) {
            for (int32_t x = job.x0; x < job.x1; ++x)
                renderContext.accumulation[y * IMAGE_WIDTH + x][0] += 1.0f;
        }
        tilesTraced.fetch_add(1, std::memory_order_relaxed);
    });
}

// Everything a pass may change, copied for comparison.
struct PassState {
    std::vector<uint8_t> accumulation, display, preview;
    float passCount;
    int32_t snapshotExponent;

    static PassState Take() {
        const auto bytes = [](const void* p, size_t n) {
            const auto* b = static_cast<const uint8_t*>(p);
            return std::vector<uint8_t>(b, b + n);
        };
        return {bytes(renderContext.accumulation, sizeof renderContext.accumulation),
                bytes(renderContext.display, sizeof renderContext.display),
                bytes(renderContext.preview, sizeof renderContext.preview), renderContext.passCount,
                renderContext.snapshotExponent};
    }
};

class NearTheLimit : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRenderContext();
        tilesTraced = 0;
        renderContext.pool = WorkerPool::Create(AddingWorker, 2, 16);
        ASSERT_NE(renderContext.pool, nullptr);
    }
    void TearDown() override {
        ShutdownRenderer();
        ResetRenderContext();
    }

    // Sums as if every pass so far had added 1 to red and 0.25 to green: the
    // averages are 1 and 0.25 whatever the count.
    void FillSums(float passes) {
        for (auto& cell : renderContext.accumulation) {
            cell[0] = passes;
            cell[1] = passes * 0.25f;
        }
    }

    ScratchDirectory scratch;
    CurrentDirectory inScratch{scratch.path};
};

TEST_F(NearTheLimit, OneBeforeTheLimitThePassRunsCountsAndSnapshots) {
    renderContext.passCount = LIMIT - 1.0f;
    renderContext.snapshotExponent = 24;  // 16777216.bmp is the next one due
    FillSums(LIMIT - 1.0f);

    ASSERT_EQ(RenderPass(), 0);
    EXPECT_EQ(tilesTraced.load(), 4);
    EXPECT_EQ(renderContext.passCount, LIMIT);
    EXPECT_EQ(GetPassCount(), 16777216);
    EXPECT_EQ(renderContext.accumulation[0][0], LIMIT);
    EXPECT_EQ(renderContext.accumulation[PIXEL_COUNT - 1][0], LIMIT);
    // Averaged by the new count: red 1, green 0.25 (the green sums did not grow).
    EXPECT_EQ(renderContext.display[0][0], 1.0f);
    EXPECT_FLOAT_EQ(renderContext.display[0][1], 0.25f * (LIMIT - 1.0f) / LIMIT);
    EXPECT_EQ(GetPreviewImage()[0], 255);
    EXPECT_EQ(GetPreviewImage()[1], 63);
    EXPECT_EQ(scratch.Entries(), std::set<std::string>{"16777216.bmp"});
    EXPECT_EQ(renderContext.snapshotExponent, 25);
}

struct LimitCase {
    const char* name;
    float passCount;
    int32_t snapshotExponent;
};

class AtTheLimit : public NearTheLimit, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(AtTheLimit, APassAddsNothingShowsTheSamePictureAndWritesNoFile) {
    renderContext.passCount = GetParam().passCount;
    renderContext.snapshotExponent = GetParam().snapshotExponent;
    FillSums(LIMIT);
    // A picture that the next normalisation would change: green shown at 0.5.
    for (auto& cell : renderContext.display) cell[1] = 0.5f;
    std::memset(renderContext.preview, 0x3C, sizeof renderContext.preview);
    const PassState before = PassState::Take();

    for (int call = 0; call < 3; ++call) {
        const long blockedBefore = TimesThisThreadBlocked();
        ASSERT_EQ(RenderPass(), 0);
        // It pauses as a pass's own wait would, so a render loop does not spin
        // (where the system counts the waits).
        if (blockedBefore >= 0) {
            EXPECT_GT(TimesThisThreadBlocked(), blockedBefore)
                << "call " << call << " did not pause";
        }
    }

    const PassState after = PassState::Take();
    EXPECT_EQ(tilesTraced.load(), 0) << "no tile was queued";
    EXPECT_EQ(renderContext.pool->BusyCount(), 0);
    EXPECT_EQ(after.passCount, before.passCount);
    EXPECT_EQ(GetPassCount(), static_cast<int32_t>(GetParam().passCount));
    EXPECT_EQ(after.snapshotExponent, before.snapshotExponent);
    EXPECT_TRUE(after.accumulation == before.accumulation) << "accumulation changed";
    EXPECT_TRUE(after.display == before.display) << "display changed";
    EXPECT_TRUE(after.preview == before.preview) << "preview changed";
    EXPECT_TRUE(scratch.Entries().empty()) << "no snapshot";
}

INSTANTIATE_TEST_SUITE_P(
    Counts, AtTheLimit,
    ::testing::Values(
        LimitCase{"after_the_last_snapshot", LIMIT, 25},
        // The snapshot of 2^24 was never written: it is not written now either.
        LimitCase{"snapshot_still_due", LIMIT, 24},
        // A counter set beyond the limit (the next float, 2^24 + 2) stops all the same.
        LimitCase{"beyond_the_limit", 16777218.0f, 25}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST_F(NearTheLimit, TheLastCountablePassIsTheLastThatRuns) {
    renderContext.passCount = LIMIT - 2.0f;
    renderContext.snapshotExponent = 25;
    for (int call = 0; call < 4; ++call) RenderPass();
    EXPECT_EQ(tilesTraced.load(), 8) << "two passes ran, two calls did nothing";
    EXPECT_EQ(GetPassCount(), 16777216);
    EXPECT_EQ(renderContext.accumulation[12345][0], 2.0f);
}

}  // namespace
