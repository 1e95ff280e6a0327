/*
 * Checks what start-up builds in the process-wide render context, what it leaves alone, which
 * worker counts it refuses, and that shutdown copes with members that are already null. The tests
 * share that one context, so they plant values in it, call StartupRenderer or ShutdownRenderer,
 * and read the members back. The fixture's teardown then clears pointers, buffers and counters,
 * and several tests rely on the one before having done so.
 */
#include "render/render_context.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "render/render_pass.h"
#include "scene/scene_tables.h"
#include "tests/render/context_reset.h"

namespace {

// Exactly representable as a float, so an untouched cell can be compared with plain equality.
constexpr float SENTINEL = 3.5f;

// Every test leaves the process-wide context as a fresh process has it.
class RenderContextTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Both calls are needed, because ResetRenderContext does not touch the pointers. A test
        // may already have shut down, which is harmless: shutdown accepts null members.
        ShutdownRenderer();
        ResetRenderContext();
    }
};

// Nothing is set up here, so this holds only while earlier tests in the same process clean up
// after themselves.
TEST_F(RenderContextTest, EverythingIsZeroBeforeStartup) {
    EXPECT_EQ(renderContext.generator, nullptr);
    EXPECT_EQ(renderContext.roomList, nullptr);
    EXPECT_EQ(renderContext.pool, nullptr);
    EXPECT_EQ(renderContext.passCount, 0.0f);
    EXPECT_EQ(renderContext.snapshotExponent, 0);
    EXPECT_EQ(GetPassCount(), 0);
}

TEST_F(RenderContextTest, StartupBuildsTheSceneCameraLightsAndPool) {
    StartupRenderer();
    ASSERT_NE(renderContext.roomList, nullptr);
    ASSERT_NE(renderContext.tallBlockList, nullptr);
    ASSERT_NE(renderContext.glassSphereList, nullptr);
    ASSERT_NE(renderContext.mirrorSphereList, nullptr);
    EXPECT_EQ(renderContext.roomList->length, ROOM_TABLE_LENGTH);
    EXPECT_EQ(renderContext.tallBlockList->length, TALL_BLOCK_TABLE_LENGTH);
    EXPECT_EQ(renderContext.glassSphereList->length, GLASS_SPHERE_TABLE_LENGTH);
    EXPECT_EQ(renderContext.mirrorSphereList->length, MIRROR_SPHERE_TABLE_LENGTH);
    // The lamp rectangle, 130 by 105, as its two triangles.
    EXPECT_FLOAT_EQ(renderContext.lights.totalArea, 130.0f * 105.0f);
    // Addresses are compared, so the light entries must refer to the scene table's own triangles;
    // equal copies would fail.
    EXPECT_EQ(renderContext.lights.entries[0].triangle, &RoomTable[0]);
    EXPECT_EQ(renderContext.lights.entries[1].triangle, &RoomTable[1]);
    // The camera looks into the room along +z, its right pointing to -x.
    EXPECT_FLOAT_EQ(renderContext.camera.eye.z, -800.0f);
    EXPECT_FLOAT_EQ(renderContext.camera.forward.z, 1.0f);
    EXPECT_FLOAT_EQ(renderContext.camera.right.x, -1.0f);
    EXPECT_FLOAT_EQ(renderContext.camera.up.y, 1.0f);
    ASSERT_NE(renderContext.pool, nullptr);
    EXPECT_EQ(renderContext.pool->threadCount, 2);
    EXPECT_EQ(renderContext.pool->slotCount, 16);
    EXPECT_TRUE(renderContext.pool->running.load());
    EXPECT_EQ(renderContext.pool->BusyCount(), 0);
}

// The planted values stand for an earlier run. Afterwards the count starts again from 0, but with
// the exponent still at 4 the next snapshot due is 16.bmp, not 1.bmp.
TEST_F(RenderContextTest, StartupResetsPassCountButNotSnapshotExponent) {
    renderContext.passCount = 12.0f;
    renderContext.snapshotExponent = 4;
    StartupRenderer();
    EXPECT_EQ(renderContext.passCount, 0.0f);
    EXPECT_EQ(GetPassCount(), 0);
    EXPECT_EQ(renderContext.snapshotExponent, 4);
}

TEST_F(RenderContextTest, FirstDrawAfterStartupIsTheFirstWordOfSeedZero) {
    StartupRenderer();
    ASSERT_NE(renderContext.generator, nullptr);
    // The idle workers have drawn nothing yet.
    std::mt19937 reference(0);
    // Each line advances both generators by one word, so a draw made during start-up would shift
    // the sequence and fail here.
    EXPECT_EQ(renderContext.generator->NextU32(), reference());
    EXPECT_EQ(renderContext.generator->NextU32(), reference());
}

TEST_F(RenderContextTest, AccumulationIsZeroedAndTheFourthFloatAndDisplayLeftAlone) {
    for (int32_t i = 0; i < PIXEL_COUNT; ++i) {
        for (int32_t c = 0; c < 4; ++c) {
            renderContext.accumulation[i][c] = SENTINEL;
            renderContext.display[i][c] = SENTINEL;
        }
    }
    StartupRenderer();
    int32_t wrong = 0;
    for (int32_t i = 0; i < PIXEL_COUNT; ++i) {
        const float* cell = renderContext.accumulation[i];
        // The whole condition adds 0 or 1, so a pixel counts once here however many of its floats
        // are wrong. Tallying keeps a broken start-up from printing a failure for every pixel.
        wrong += cell[0] != 0.0f || cell[1] != 0.0f || cell[2] != 0.0f || cell[3] != SENTINEL;
        for (int32_t c = 0; c < 4; ++c) wrong += renderContext.display[i][c] != SENTINEL;
    }
    EXPECT_EQ(wrong, 0);
}

struct PatternCase {
    int32_t x, y;
    uint8_t red, green, blue;
};

class StartPattern : public RenderContextTest, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(StartPattern, PreviewShowsRedWithGreenAcrossAndBlueDown) {
    // A nonzero fill, so that a fourth byte written as 0 or 255 would show.
    std::memset(renderContext.preview, 0xAB, sizeof renderContext.preview);
    StartupRenderer();
    const PatternCase& c = GetParam();
    // Rows run top to bottom, 4 bytes a pixel: (200, 100) is at (100 * 512 + 200) * 4 = 205600.
    const uint8_t* pixel = GetPreviewImage() + (c.y * IMAGE_WIDTH + c.x) * 4;
    EXPECT_EQ(pixel[0], c.red);
    EXPECT_EQ(pixel[1], c.green);
    EXPECT_EQ(pixel[2], c.blue);
    EXPECT_EQ(pixel[3], 0xAB) << "the fourth byte is left as it was";
}

// Green is half of x and blue half of y, the fraction dropped: x = 3 gives 1, y = 5 gives 2, and
// 511 gives 255. The corners cover both ends of each ramp, and the last two pixels would expose
// swapped axes.
INSTANTIATE_TEST_SUITE_P(
    Pixels, StartPattern,
    ::testing::Values(PatternCase{0, 0, 255, 0, 0}, PatternCase{511, 0, 255, 255, 0},
                      PatternCase{0, 511, 255, 0, 255}, PatternCase{511, 511, 255, 255, 255},
                      PatternCase{3, 5, 255, 1, 2}, PatternCase{200, 100, 255, 100, 50}),
    [](const ::testing::TestParamInfo<PatternCase>& info) {
        std::string name = "x";
        name += std::to_string(info.param.x);
        name += "_y";
        name += std::to_string(info.param.y);
        return name;
    });

// The counterpart of the 0xAB fill: here the preview is still zero from the last teardown, and
// start-up must not write an alpha value into it.
TEST_F(RenderContextTest, StartPatternLeavesTheFourthByteZeroInAFreshContext) {
    StartupRenderer();
    int32_t nonZero = 0;
    for (int32_t i = 0; i < PIXEL_COUNT; ++i) nonZero += renderContext.preview[i][3] != 0;
    EXPECT_EQ(nonZero, 0);
}

class AcceptedWorkerCount : public RenderContextTest,
                            public ::testing::WithParamInterface<int32_t> {};

TEST_P(AcceptedWorkerCount, StartsThatManyWorkers) {
    ASSERT_EQ(StartupRenderer(GetParam()), 0);
    ASSERT_NE(renderContext.pool, nullptr);
    EXPECT_EQ(renderContext.pool->threadCount, GetParam());
    EXPECT_NE(renderContext.generator, nullptr);
}

// The smallest and the largest accepted count, with the default-sized one between;
// RefusedWorkerCount takes the values just outside.
INSTANTIATE_TEST_SUITE_P(Counts, AcceptedWorkerCount,
                         ::testing::Values(1, WORKER_COUNT, MAX_WORKER_COUNT),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return std::to_string(info.param);
                         });

// Declared ahead because the refusal test uses it before its definition further down.
void ExpectEveryPointerNull();

// A pool without workers would leave every pass waiting for ever: such a
// count is refused before anything is built.
class RefusedWorkerCount : public RenderContextTest,
                           public ::testing::WithParamInterface<int32_t> {};

TEST_P(RefusedWorkerCount, BuildsNothing) {
    EXPECT_EQ(StartupRenderer(GetParam()), -1);
    ExpectEveryPointerNull();
}

INSTANTIATE_TEST_SUITE_P(Counts, RefusedWorkerCount,
                         ::testing::Values(0, -1, INT32_MIN, MAX_WORKER_COUNT + 1, INT32_MAX),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             // A test name cannot hold a minus sign. The value is widened to 64
                             // bits before it is negated, since -INT32_MIN overflows an int32_t;
                             // it becomes minus_2147483648.
                             return info.param < 0 ? "minus_" + std::to_string(-int64_t{info.param})
                                                   : std::to_string(info.param);
                         });

void ExpectEveryPointerNull() {
    EXPECT_EQ(renderContext.pool, nullptr);
    EXPECT_EQ(renderContext.mirrorSphereList, nullptr);
    EXPECT_EQ(renderContext.glassSphereList, nullptr);
    EXPECT_EQ(renderContext.tallBlockList, nullptr);
    EXPECT_EQ(renderContext.roomList, nullptr);
    EXPECT_EQ(renderContext.generator, nullptr);
}

// With the fixture's teardown, shutdown runs three times in this test.
TEST_F(RenderContextTest, ShutdownFreesEverythingAndLeavesEveryPointerNull) {
    StartupRenderer();
    ShutdownRenderer();
    ExpectEveryPointerNull();
    // A second teardown finds nothing left to free.
    ShutdownRenderer();
    ExpectEveryPointerNull();
}

// Which members the test frees itself before the teardown, as a start-up
// that stored a null would leave them.
enum Member { POOL = 1, GENERATOR = 2, ROOM = 4, TALL_BLOCK = 8, GLASS = 16, MIRROR = 32 };

// "room_and_mirror" for ROOM | MIRROR.
std::string MemberNames(int members) {
    // The order must follow the bits of Member: ROOM | MIRROR is 36, bits 2 and 5, which pick
    // names[2] and names[5].
    const char* names[] = {"pool", "generator", "room", "tall_block", "glass", "mirror"};
    std::string joined;
    for (int bit = 0; bit < 6; ++bit) {
        if (!(members & (1 << bit))) continue;
        if (!joined.empty()) joined += "_and_";
        joined += names[bit];
    }
    return joined;
}

class ShutdownWithNulls : public RenderContextTest, public ::testing::WithParamInterface<int> {};

// Takes the pointer by reference so that the context's own member becomes null; a null copy would
// leave shutdown to delete the list a second time.
void FreeList(ObjectList*& list) {
    delete list;
    list = nullptr;
}

int32_t WorkerThatReadsNothing(WorkerPool* pool) {
    return RunWorker(pool, [](const TileJob&) {});
}

TEST_P(ShutdownWithNulls, SkipsTheNullMembersAndFreesTheRest) {
    StartupRenderer();
    // The renderer's workers hold on to the generator, so while a member is
    // taken away under them the pool runs workers that read nothing.
    renderContext.pool->Destroy();
    delete renderContext.pool;
    renderContext.pool = nullptr;
    const int nulled = GetParam();
    // Unless the pool is one of the nulled members, shutdown must still find a running one to
    // stop. It is created before the other members are freed, which its workers allow because they
    // never look at them.
    if (!(nulled & POOL)) renderContext.pool = WorkerPool::Create(WorkerThatReadsNothing, 2, 16);
    if (nulled & GENERATOR) {
        delete renderContext.generator;
        renderContext.generator = nullptr;
    }
    if (nulled & ROOM) FreeList(renderContext.roomList);
    if (nulled & TALL_BLOCK) FreeList(renderContext.tallBlockList);
    if (nulled & GLASS) FreeList(renderContext.glassSphereList);
    if (nulled & MIRROR) FreeList(renderContext.mirrorSphereList);
    ShutdownRenderer();
    ExpectEveryPointerNull();
}

// The pool and the generator go alone, the lists in pairs, and finally everything at once, so each
// member is null in some cases and present in others.
INSTANTIATE_TEST_SUITE_P(Members, ShutdownWithNulls,
                         ::testing::Values(POOL, GENERATOR, ROOM | MIRROR, TALL_BLOCK | GLASS,
                                           POOL | GENERATOR | ROOM | TALL_BLOCK | GLASS | MIRROR),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return MemberNames(info.param);
                         });

}  // namespace
