#include "render/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/render_context.h"
#include "render/render_pass.h"
#include "render/trace_tile.h"
#include "tests/render/context_reset.h"
#include "tests/support/scratch_directory.h"

namespace {

// A routine that ends at once: the test thread itself plays the worker.
int32_t NoWorker(WorkerPool*) {
    return 0;
}

// Lets the test set every slot's state from a string such as "0121".
void SetStates(WorkerPool& pool, const std::string& states, TileJob* jobs) {
    for (int32_t i = 0; i < pool.slotCount; ++i) {
        pool.slots[i].job = &jobs[i];
        pool.slots[i].state.store(i < static_cast<int32_t>(states.size()) ? states[i] - '0' : 0);
    }
}

std::string States(const WorkerPool& pool) {
    std::string states;
    for (int32_t i = 0; i < pool.slotCount; ++i)
        states += static_cast<char>('0' + pool.slots[i].state.load());
    return states;
}

struct PoolDeleter {
    void operator()(WorkerPool* pool) const {
        pool->Destroy();
        delete pool;
    }
};
using PoolHandle = std::unique_ptr<WorkerPool, PoolDeleter>;

class ManualPool : public ::testing::Test {
protected:
    PoolHandle pool{WorkerPool::Create(NoWorker, 2, 16)};
    TileJob jobs[16] = {};
};

TEST_F(ManualPool, StartsWithEverySlotFree) {
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->threadCount, 2);
    EXPECT_EQ(pool->slotCount, 16);
    EXPECT_EQ(States(*pool), "0000000000000000");
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(pool->slots[i].job, nullptr);
    EXPECT_EQ(pool->BusyCount(), 0);
    EXPECT_EQ(pool->TakeJob(), nullptr);
}

TEST_F(ManualPool, SubmitFillsTheLowestFreeSlot) {
    SetStates(*pool, "2201", jobs);
    TileJob job = {1, 2, 3, 4};
    ASSERT_EQ(pool->Submit(&job), 0);
    EXPECT_EQ(States(*pool), "2211000000000000");
    EXPECT_EQ(pool->slots[2].job, &job);
    ASSERT_EQ(pool->Submit(&job), 0);
    EXPECT_EQ(States(*pool), "2211100000000000");
    EXPECT_EQ(pool->slots[4].job, &job);
}

TEST_F(ManualPool, FullTableRefusesAJobAndChangesNothing) {
    TileJob extra = {};
    for (int32_t i = 0; i < 16; ++i) ASSERT_EQ(pool->Submit(&jobs[i]), 0) << i;
    // A few taken, the rest still queued: busy either way.
    ASSERT_NE(pool->TakeJob(), nullptr);
    ASSERT_NE(pool->TakeJob(), nullptr);
    const std::string before = States(*pool);
    EXPECT_EQ(before, "2211111111111111");

    EXPECT_EQ(pool->Submit(&extra), -1);
    EXPECT_EQ(States(*pool), before);
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(pool->slots[i].job, &jobs[i]) << i;
    EXPECT_EQ(pool->BusyCount(), 16);
}

TEST_F(ManualPool, FreedSlotIsLeftHoldingItsJob) {
    ASSERT_EQ(pool->Submit(&jobs[5]), 0);
    JobSlot* slot = pool->TakeJob();
    ASSERT_EQ(slot, &pool->slots[0]);
    EXPECT_EQ(slot->job, &jobs[5]);
    WorkerPool::FreeSlot(*slot);
    EXPECT_EQ(pool->BusyCount(), 0);
    EXPECT_EQ(pool->slots[0].job, &jobs[5]);
}

struct TakeCase {
    const char* states;
    int32_t taken;  // slot index, -1 for none
    int32_t busy;
};

class TakeJobTable : public ManualPool, public ::testing::WithParamInterface<TakeCase> {};

TEST_P(TakeJobTable, TakesTheLowestQueuedSlotAndCountsTakenAsBusy) {
    const TakeCase& c = GetParam();
    SetStates(*pool, c.states, jobs);
    EXPECT_EQ(pool->BusyCount(), c.busy);

    std::string expected = States(*pool);
    JobSlot* slot = pool->TakeJob();
    if (c.taken < 0) {
        EXPECT_EQ(slot, nullptr);
    } else {
        ASSERT_EQ(slot, &pool->slots[c.taken]);
        EXPECT_EQ(slot->job, &jobs[c.taken]);
        expected[c.taken] = '2';
    }
    EXPECT_EQ(States(*pool), expected);
    // Taking moves a slot from queued to taken, so the busy count stays.
    EXPECT_EQ(pool->BusyCount(), c.busy);
}

INSTANTIATE_TEST_SUITE_P(
    States, TakeJobTable,
    ::testing::Values(TakeCase{"0000000000000000", -1, 0}, TakeCase{"2222222222222222", -1, 16},
                      TakeCase{"1111111111111111", 0, 16}, TakeCase{"0101000000000000", 1, 2},
                      TakeCase{"2221000000000000", 3, 4}, TakeCase{"2020202020202021", 15, 9},
                      TakeCase{"0000000000000001", 15, 1}, TakeCase{"2000000000000000", -1, 1},
                      TakeCase{"0200000100000001", 7, 3}),
    [](const ::testing::TestParamInfo<TakeCase>& info) {
        return std::string("states_") + info.param.states;
    });

// Two workers hammer TakeJob while the test thread keeps the table full. Each
// job must run exactly once, no slot may be held by two workers at a time, and
// a worker must see the job record written just before it was submitted.
#if defined(__SANITIZE_THREAD__)
constexpr int32_t STRESS_JOBS = 4000;
#else
constexpr int32_t STRESS_JOBS = 100000;
#endif

struct StressState {
    std::vector<TileJob> jobs;
    std::unique_ptr<std::atomic<int32_t>[]> runs { new std::atomic<int32_t>[ STRESS_JOBS ] };
    std::atomic<int32_t> holders[16];
    std::atomic<int32_t> overlaps{0};
    std::atomic<int32_t> wrongRecords{0};
};
StressState* stress = nullptr;

int32_t SpinningWorker(WorkerPool* pool) {
    while (pool->running.load(std::memory_order_acquire)) {
        JobSlot* slot = pool->TakeJob();
        if (slot == nullptr) {
            std::this_thread::yield();
            continue;
        }
        const int32_t index = static_cast<int32_t>(slot - pool->slots);
        if (stress->holders[index].fetch_add(1) != 0) stress->overlaps.fetch_add(1);
        const TileJob& job = *slot->job;
        const int32_t id = job.x0;
        // The record was filled just before Submit: y0 and y1 repeat the id.
        if (id < 0 || id >= STRESS_JOBS || job.y0 != id || job.y1 != -id) {
            stress->wrongRecords.fetch_add(1);
        } else {
            stress->runs[id].fetch_add(1);
        }
        stress->holders[index].fetch_sub(1);
        WorkerPool::FreeSlot(*slot);
    }
    return 0;
}

TEST(WorkerPoolStress, TwoWorkersNeverTakeTheSameSlot) {
    StressState state;
    state.jobs.resize(STRESS_JOBS);
    for (int32_t i = 0; i < STRESS_JOBS; ++i) state.runs[i].store(0);
    for (auto& holder : state.holders) holder.store(0);
    stress = &state;

    PoolHandle pool(WorkerPool::Create(SpinningWorker, 2, 16));
    ASSERT_NE(pool, nullptr);
    // A table that never frees a slot fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    const auto pastDeadline = [&deadline]() { return std::chrono::steady_clock::now() > deadline; };
    for (int32_t i = 0; i < STRESS_JOBS; ++i) {
        state.jobs[i] = {i, 0, i, -i};
        while (pool->Submit(&state.jobs[i]) != 0) {
            ASSERT_FALSE(pastDeadline()) << "job " << i << " never found a free slot";
            std::this_thread::yield();
        }
    }
    while (pool->BusyCount() != 0) {
        ASSERT_FALSE(pastDeadline()) << "the slots never became free";
        std::this_thread::yield();
    }
    pool.reset();
    stress = nullptr;

    EXPECT_EQ(state.overlaps.load(), 0);
    EXPECT_EQ(state.wrongRecords.load(), 0);
    int32_t notOnce = 0;
    for (int32_t i = 0; i < STRESS_JOBS; ++i) notOnce += state.runs[i].load() != 1;
    EXPECT_EQ(notOnce, 0);
}

std::atomic<int32_t> endedWorkers{0};
std::atomic<int32_t> tilesRun{0};

int32_t CountingWorker(WorkerPool* pool) {
    const int32_t result = RunWorker(pool, [](const TileJob&) { tilesRun.fetch_add(1); });
    endedWorkers.fetch_add(1);
    return result;
}

TEST(WorkerPoolLifecycle, DestroyOnAnIdlePoolEndsAndJoinsEveryThread) {
    endedWorkers.store(0);
    WorkerPool* pool = WorkerPool::Create(CountingWorker, 2, 16);
    ASSERT_NE(pool, nullptr);
    // Let the workers go through a few idle rounds first.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(endedWorkers.load(), 0);
    pool->Destroy();
    // Destroy returns only after joining, so both routines have returned.
    EXPECT_EQ(endedWorkers.load(), 2);
    EXPECT_FALSE(pool->running.load());
    EXPECT_EQ(pool->threads, nullptr);
    EXPECT_EQ(pool->slots, nullptr);
    delete pool;
}

TEST(WorkerPoolLifecycle, WorkersTakeQueuedTilesWithoutBeingAsked) {
    endedWorkers.store(0);
    tilesRun.store(0);
    PoolHandle pool(WorkerPool::Create(CountingWorker, 2, 16));
    ASSERT_NE(pool, nullptr);
    TileJob jobs[5] = {};
    for (TileJob& job : jobs) ASSERT_EQ(pool->Submit(&job), 0);
    // Idle workers look every 10 ms; a minute only stops a pool that never does.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pool->BusyCount() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(pool->BusyCount(), 0) << "queued tiles were never taken";
    // Freed only after the tile ran, and each tile ran once.
    EXPECT_EQ(tilesRun.load(), 5);
}

// The renderer's own tile walk and quadrants, with a sample of the test's own
// in place of a traced ray: each pixel adds (its column, its row, 1), which
// shows where every sample landed and how many each cell received.
int32_t CoordinateWorker(WorkerPool* pool) {
    return RunWorker(pool, [](const TileJob& job) {
        WalkTile(job, renderContext.accumulation, [](float u, float v) {
            return Vector3{u * 512.0f - 0.5f, v * 512.0f - 0.5f, 1.0f};
        });
    });
}

constexpr float FOURTH_SENTINEL = -7.25f;

// The renderer's pool for a given number of workers: the quadrants with up
// to two, the small tiles with more.
class PassCoverage : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override {
        for (auto& cell : renderContext.accumulation) {
            cell[0] = cell[1] = cell[2] = 0.0f;
            cell[3] = FOURTH_SENTINEL;
        }
        renderContext.passCount = 0.0f;
        renderContext.snapshotExponent = 0;
        renderContext.pool = CreateRenderPool(CoordinateWorker, GetParam());
    }
    void TearDown() override {
        ShutdownRenderer();
        ResetRenderContext();
    }

    ScratchDirectory scratch;  // the passes write 1.bmp and 2.bmp here
    CurrentDirectory inScratch{scratch.path};
};

TEST_P(PassCoverage, EveryCellGetsExactlyOneSampleAPassAtItsOwnPixel) {
    ASSERT_NE(renderContext.pool, nullptr);
    ASSERT_EQ(renderContext.pool->threadCount, GetParam());
    for (int32_t pass = 1; pass <= 2; ++pass) {
        ASSERT_EQ(RenderPass(), 0);
        int32_t wrong = 0;
        for (int32_t y = 0; y < IMAGE_HEIGHT && wrong < 10; ++y) {
            for (int32_t x = 0; x < IMAGE_WIDTH && wrong < 10; ++x) {
                const float* cell = renderContext.accumulation[y * IMAGE_WIDTH + x];
                const bool right = cell[0] == static_cast<float>(pass * x) &&
                                   cell[1] == static_cast<float>(pass * y) &&
                                   cell[2] == static_cast<float>(pass) &&
                                   cell[3] == FOURTH_SENTINEL;
                if (!right) {
                    ++wrong;
                    ADD_FAILURE() << "pass " << pass << " pixel (" << x << ", " << y
                                  << "): " << cell[0] << ", " << cell[1] << ", " << cell[2] << ", "
                                  << cell[3];
                }
            }
        }
        ASSERT_EQ(wrong, 0);
    }
    // The average of two passes puts every pixel's coordinates back.
    EXPECT_EQ(renderContext.display[5 * IMAGE_WIDTH + 300][0], 300.0f);
    EXPECT_EQ(renderContext.display[5 * IMAGE_WIDTH + 300][1], 5.0f);
    EXPECT_EQ(renderContext.display[5 * IMAGE_WIDTH + 300][2], 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Workers, PassCoverage, ::testing::Values(1, 2, 3, 4, 15, MAX_WORKER_COUNT),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return std::to_string(info.param) + "_workers";
                         });

class PassWithManyWorkers : public ::testing::Test {
protected:
    void TearDown() override {
        ShutdownRenderer();
        ResetRenderContext();
    }

    ScratchDirectory scratch;  // the pass writes 1.bmp here
    CurrentDirectory inScratch{scratch.path};
};

// Workers each holding a tile at the same moment: a tile is held until that
// many are in hand together (or a minute has gone by, when the test fails).
// Four quadrants could never keep more than four busy.
std::atomic<int32_t> tilesInHand{0};
std::atomic<bool> allInHandOnce{false};
int32_t handsWanted = 0;

int32_t GatheringWorker(WorkerPool* pool) {
    return RunWorker(pool, [](const TileJob&) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        if (tilesInHand.fetch_add(1) + 1 >= handsWanted) allInHandOnce.store(true);
        while (!allInHandOnce.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        tilesInHand.fetch_sub(1);
    });
}

TEST_F(PassWithManyWorkers, KeepsEveryWorkerBusyAtOnce) {
    constexpr int32_t WORKERS = 8;
    handsWanted = WORKERS;
    tilesInHand.store(0);
    allInHandOnce.store(false);
    renderContext.pool = CreateRenderPool(GatheringWorker, WORKERS);
    ASSERT_NE(renderContext.pool, nullptr);
    ASSERT_EQ(RenderPass(), 0);
    EXPECT_TRUE(allInHandOnce.load()) << WORKERS << " tiles were never traced at the same time";
    EXPECT_EQ(renderContext.pool->BusyCount(), 0);
}

TEST(TileWalk, EmptyRangesAddNothing) {
    static float cells[PIXEL_COUNT][4];
    int32_t calls = 0;
    const auto count = [&calls](float, float) {
        ++calls;
        return Vector3{1.0f, 1.0f, 1.0f};
    };
    WalkTile(TileJob{10, 10, 0, 512}, cells, count);
    WalkTile(TileJob{0, 512, 7, 7}, cells, count);
    WalkTile(TileJob{20, 10, 0, 5}, cells, count);
    EXPECT_EQ(calls, 0);
}

TEST(TileWalk, GoesRowByRowLeftToRightAtPixelCentres) {
    static float cells[PIXEL_COUNT][4];
    std::vector<std::pair<float, float>> visited;
    WalkTile(TileJob{510, 512, 0, 2}, cells, [&visited](float u, float v) {
        visited.emplace_back(u, v);
        return Vector3{0.0f, 0.0f, 0.0f};
    });
    const std::vector<std::pair<float, float>> expected = {{510.5f / 512, 0.5f / 512},
                                                           {511.5f / 512, 0.5f / 512},
                                                           {510.5f / 512, 1.5f / 512},
                                                           {511.5f / 512, 1.5f / 512}};
    EXPECT_EQ(visited, expected);
}

// Faults that would otherwise go on silently: a tile reaching outside the
// image, a slot freed that was never taken, a state no slot may have, a pass
// cut into more tiles than the table holds. Debug builds stop at them.
struct DebugCheckCase {
    const char* name;
    void (*fault)();
};

class DebugChecks : public ::testing::TestWithParam<DebugCheckCase> {};

TEST_P(DebugChecks, StopTheProgram) {
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are compiled out of this build";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(GetParam().fault(), "Assertion");
#endif
}

void WalkOutside(const TileJob& job) {
    static float cells[PIXEL_COUNT][4];
    WalkTile(job, cells, [](float, float) { return Vector3{0.0f, 0.0f, 0.0f}; });
}

void FreeWith(const char* states, int32_t index) {
    PoolHandle pool{WorkerPool::Create(NoWorker, 2, 16)};
    TileJob jobs[16] = {};
    SetStates(*pool, states, jobs);
    if (index < 0) {
        pool->TakeJob();
    } else {
        WorkerPool::FreeSlot(pool->slots[index]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DebugChecks,
    ::testing::Values(DebugCheckCase{"tile_left_of_the_image",
                                     [] {
                                         WalkOutside({-1, 4, 0, 4});
                                     }},
                      DebugCheckCase{"tile_past_the_right_edge",
                                     [] {
                                         WalkOutside({500, 513, 0, 1});
                                     }},
                      DebugCheckCase{"tile_above_the_image",
                                     [] {
                                         WalkOutside({0, 4, -2, 1});
                                     }},
                      DebugCheckCase{"tile_below_the_image",
                                     [] {
                                         WalkOutside({0, 4, 510, 513});
                                     }},
                      DebugCheckCase{"freeing_a_queued_slot", [] { FreeWith("1", 0); }},
                      DebugCheckCase{"freeing_a_free_slot", [] { FreeWith("0", 0); }},
                      DebugCheckCase{"slot_in_no_state", [] { FreeWith("03", -1); }},
                      // Three workers cut a pass into small tiles, more than 16 slots hold.
                      DebugCheckCase{"small_tiles_for_a_small_table",
                                     [] {
                                         renderContext.pool = WorkerPool::Create(NoWorker, 3, 16);
                                         RenderPass();
                                     }}),
    [](const ::testing::TestParamInfo<DebugCheckCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
