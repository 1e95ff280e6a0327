// ShutdownRenderer while both workers are tracing: it waits for the tiles
// they hold (and any still queued), joins both threads and frees everything
// the start-up made.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <new>
#include <thread>

#include "render/render_context.h"
#include "render/render_pass.h"
#include "tests/support/scratch_directory.h"

// Every operator new of this program is counted, so a test can see whether a
// start-up and teardown give back all they took; LeakSanitizer sees the same
// under the asan preset, this count also in a plain build.
namespace {
std::atomic<long> liveAllocations{0};

void* Allocate(std::size_t size) {
    void* block = std::malloc(size != 0 ? size : 1);
    if (block != nullptr) liveAllocations.fetch_add(1, std::memory_order_relaxed);
    return block;
}

// The replacement operators below take their blocks from malloc, so free is
// the right release; the compiler cannot see that through the replacement.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void Release(void* block) {
    if (block == nullptr) return;
    liveAllocations.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}
#pragma GCC diagnostic pop
}  // namespace

void* operator new(std::size_t size) {
    if (void* block = Allocate(size)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* block) noexcept {
    Release(block);
}
void operator delete[](void* block) noexcept {
    Release(block);
}
void operator delete(void* block, std::size_t) noexcept {
    Release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    Release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    Release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    Release(block);
}

namespace {

// Threads of this process, as the kernel lists them.
int ThreadCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// A thread that has been joined can still be listed for a moment while the
// kernel finishes its exit, so a count taken right after a join or a
// teardown is read once it has stopped changing (a second at most).
int SettledThreadCount() {
    int last = ThreadCount();
    for (int steady = 0, polls = 0; steady < 5 && polls < 200; ++polls) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const int now = ThreadCount();
        steady = now == last ? steady + 1 : 0;
        last = now;
    }
    return last;
}

int TakenSlots() {
    int taken = 0;
    for (int32_t i = 0; i < renderContext.pool->slotCount; ++i) {
        taken += renderContext.pool->slots[i].state.load() == JOB_TAKEN;
    }
    return taken;
}

// A pass's four tiles that no worker can trace until the test lets it: they
// lie in a page without access, and a worker that reads its tile there waits
// in the fault handler, holding the tile, until the page is opened and the
// hold let go. So both workers surely come to hold a tile, and still hold it
// when the teardown begins, however the threads happen to be scheduled.
const size_t PAGE_BYTES = static_cast<size_t>(sysconf(_SC_PAGESIZE));
std::atomic<const char*> heldPage{nullptr};
std::atomic<int> heldWorkers{0};
std::atomic<bool> letGo{false};

void WaitInFault(int, siginfo_t* info, void*) {
    const char* at = static_cast<const char*>(info->si_addr);
    const char* page = heldPage.load();
    if (page == nullptr || at < page || at >= page + PAGE_BYTES) {
        // Any other fault is a real one: it comes again at once, to the default action.
        signal(SIGSEGV, SIG_DFL);
        return;
    }
    heldWorkers.fetch_add(1);
    const timespec look = {0, 1000000};  // 1 ms
    while (!letGo.load()) nanosleep(&look, nullptr);
}

class HeldTiles {
public:
    HeldTiles() {
        void* page =
            mmap(nullptr, PAGE_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) {
            ADD_FAILURE() << "no page for the tiles";
            return;
        }
        jobs = static_cast<TileJob*>(page);
        const TileJob quadrants[TILE_COUNT] = {
            {0, 256, 0, 256}, {256, 512, 0, 256}, {0, 256, 256, 512}, {256, 512, 256, 512}};
        for (int32_t i = 0; i < TILE_COUNT; ++i) jobs[i] = quadrants[i];
        heldWorkers.store(0);
        letGo.store(false);
        heldPage.store(static_cast<const char*>(page));
        struct sigaction action = {};
        action.sa_sigaction = WaitInFault;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGSEGV, &action, &previous);
        mprotect(page, PAGE_BYTES, PROT_NONE);
    }
    // While workers still run (a test that failed before the teardown), one
    // just let go may yet read its tile: the page then stays.
    ~HeldTiles() {
        Release();
        sigaction(SIGSEGV, &previous, nullptr);
        heldPage.store(nullptr);
        if (jobs != nullptr && renderContext.pool == nullptr) munmap(jobs, PAGE_BYTES);
    }
    HeldTiles(const HeldTiles&) = delete;
    HeldTiles& operator=(const HeldTiles&) = delete;

    // Opened first: a worker let go reads its tile again, and must find it.
    void Release() {
        if (jobs != nullptr) mprotect(jobs, PAGE_BYTES, PROT_READ);
        letGo.store(true);
    }

    TileJob* jobs = nullptr;

private:
    struct sigaction previous = {};
};

// The tiles handed to the workers, returning once both hold one: the moment
// a window closed mid-pass would meet. A worker looks for work every 10 ms,
// and the limit is for a worker that never comes at all.
::testing::AssertionResult StartTracingAPass(HeldTiles& tiles) {
    for (int32_t i = 0; i < TILE_COUNT; ++i) renderContext.pool->Submit(&tiles.jobs[i]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (heldWorkers.load() < WORKER_COUNT) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return ::testing::AssertionFailure() << heldWorkers.load() << " of " << WORKER_COUNT
                                                 << " workers took a tile within 60 s";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (TakenSlots() != WORKER_COUNT) {
        return ::testing::AssertionFailure()
               << TakenSlots() << " slots taken by " << WORKER_COUNT << " held workers";
    }
    return ::testing::AssertionSuccess();
}

// ShutdownRenderer with both workers held in their tiles: they are let go
// once it has told them to stop, so it meets both in the middle of a tile.
void ShutdownLettingGo(HeldTiles& tiles) {
    const WorkerPool* pool = renderContext.pool;
    std::thread opener([pool, &tiles] {
        while (pool->running.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        tiles.Release();
    });
    ShutdownRenderer();
    opener.join();
}

bool EveryPointerNull() {
    return renderContext.pool == nullptr && renderContext.generator == nullptr &&
           renderContext.roomList == nullptr && renderContext.tallBlockList == nullptr &&
           renderContext.glassSphereList == nullptr && renderContext.mirrorSphereList == nullptr;
}

class ShutdownUnderLoad : public ::testing::Test {
protected:
    // A teardown that never returns ends the test program instead of
    // stalling the run; the signal's default action ends it with a report.
    // One start and stop before anything is counted, for what the runtime
    // sets up on first use (ThreadSanitizer starts a thread of its own).
    void SetUp() override {
        alarm(300);
        StartupRenderer();
        ShutdownRenderer();
    }
    void TearDown() override {
        alarm(0);
        ShutdownRenderer();
    }

    ScratchDirectory scratch;
    CurrentDirectory inScratch{scratch.path};
};

// The sum of every channel of every cell in one quadrant.
double QuadrantSum(int32_t quadrant) {
    const int32_t x0 = quadrant % 2 * 256, y0 = quadrant / 2 * 256;
    double sum = 0.0;
    for (int32_t y = y0; y < y0 + 256; ++y) {
        for (int32_t x = x0; x < x0 + 256; ++x) {
            const float* cell = renderContext.accumulation[y * IMAGE_WIDTH + x];
            sum += static_cast<double>(cell[0]) + cell[1] + cell[2];
        }
    }
    return sum;
}

// That it returns at all is what the alarm above stands guard over; here the
// teardown is also seen to have finished the tiles in hand and those still
// queued (a worker empties the queue before it looks at the stop flag).
TEST_F(ShutdownUnderLoad, WhileBothWorkersTraceItFinishesTheirTilesAndJoinsThem) {
    const int threadsBefore = SettledThreadCount();
    StartupRenderer();
    ASSERT_NE(renderContext.pool, nullptr);
    EXPECT_EQ(ThreadCount(), threadsBefore + WORKER_COUNT);

    RenderPass();
    double firstPass[TILE_COUNT];
    for (int32_t q = 0; q < TILE_COUNT; ++q) firstPass[q] = QuadrantSum(q);

    HeldTiles tiles;
    ASSERT_TRUE(StartTracingAPass(tiles));
    ShutdownLettingGo(tiles);

    EXPECT_TRUE(EveryPointerNull());
    EXPECT_EQ(SettledThreadCount(), threadsBefore) << "both workers have ended";
    // Each quadrant got its second sample: about twice the light of the first
    // pass (the noise of 65536 pixels is a few per cent, far inside these bounds).
    for (int32_t q = 0; q < TILE_COUNT; ++q) {
        ASSERT_GT(firstPass[q], 0.0) << "quadrant " << q;
        const double ratio = QuadrantSum(q) / firstPass[q];
        EXPECT_GT(ratio, 1.5) << "quadrant " << q << " was left unfinished";
        EXPECT_LT(ratio, 2.5) << "quadrant " << q;
    }
}

TEST_F(ShutdownUnderLoad, RepeatedStartAndStopMidPassGivesBackEverything) {
    const int threadsBefore = SettledThreadCount();
    const long allocationsBefore = liveAllocations.load();
#if defined(__SANITIZE_THREAD__)
    constexpr int CYCLES = 1;  // a traced pass costs seconds there, and leaks are not its concern
#else
    constexpr int CYCLES = 4;
#endif
    for (int cycle = 0; cycle < CYCLES; ++cycle) {
        StartupRenderer();
        {
            HeldTiles tiles;
            ASSERT_TRUE(StartTracingAPass(tiles)) << "cycle " << cycle;
            ShutdownLettingGo(tiles);
        }
        const long allocationsNow = liveAllocations.load();
        const int threadsNow = SettledThreadCount();
        const bool pointersNull = EveryPointerNull();
        // Checked after the teardown, so the test's own messages are not counted.
        EXPECT_EQ(allocationsNow, allocationsBefore) << "cycle " << cycle;
        EXPECT_EQ(threadsNow, threadsBefore) << "cycle " << cycle;
        EXPECT_TRUE(pointersNull) << "cycle " << cycle;
    }
}

}  // namespace
