// One pass of the renderer and where its time goes: whole passes with 1 to
// 15 workers (the argument); for the default two workers the tracing, the
// wait that the 10 ms polling adds, and the sweep that turns the sums into
// the display buffer and the preview (and, apart, the two sweeps it
// combines). For comparison, the same four tiles traced on one thread with
// the generator to itself, and the cost of one snapshot.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "render/render_context.h"
#include "render/render_pass.h"
#include "render/snapshot.h"
#include "render/tone_map.h"
#include "render/trace_tile.h"
#include "render/worker_pool.h"
#include "transport/packet_tracer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr TileJob QUADRANTS[TILE_COUNT] = {
    {0, 256, 0, 256}, {256, 512, 0, 256}, {0, 256, 256, 512}, {256, 512, 256, 512}};

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The renderer started as the window starts it, in a directory of its own so
// that a snapshot never lands in the caller's; snapshots are put off for good.
struct RendererSession {
    explicit RendererSession(int32_t workers = WORKER_COUNT) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kirune-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            dir = pattern;
            std::filesystem::current_path(dir);
        }
        StartupRenderer(workers);
        renderContext.snapshotExponent = 31;
    }
    ~RendererSession() {
        ShutdownRenderer();
        renderContext.snapshotExponent = 0;
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::filesystem::path dir;
};

// Whole passes with the given number of workers (two, the default, polls
// every 10 ms on four quadrants; more are signalled and take small tiles).
void BM_RenderPass(benchmark::State& state) {
    RendererSession session(static_cast<int32_t>(state.range(0)));
    if (renderContext.pool == nullptr) {
        state.SkipWithError("the workers could not start");
        return;
    }
    for (auto _ : state) RenderPass();
    state.counters["passes_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// When each tile was taken and finished, written by the worker that traced it
// and read once BusyCount has said 0.
Clock::time_point tileStart[TILE_COUNT];
Clock::time_point tileEnd[TILE_COUNT];

// The renderer's worker, one of two and so tracing in packets, with a
// stopwatch around each tile.
int32_t TimedWorker(WorkerPool* pool) {
    LaneStreams streams(*renderContext.generator, ContextTracerLanes(POOL_LARGE));
    const std::unique_ptr<PacketTracer> tracer = MakeContextTracer(streams, POOL_LARGE);
    return RunWorker(pool, [&tracer](const TileJob& job) {
        const int32_t tile = static_cast<int32_t>(&job - renderContext.tileJobs);
        tileStart[tile] = Clock::now();
        TraceTileInPackets(job, *tracer);
        tileEnd[tile] = Clock::now();
    });
}

// The steps of RenderPass (less the snapshot) with each part timed:
// pickup = queued until a worker starts the first tile, trace = first tile
// started until the last one finished, wait = last tile finished until the
// polling notices, then the sweep to the display buffer and the preview;
// and each tile from its start to its end.
void BM_RenderPassSplit(benchmark::State& state) {
    RendererSession session;
    renderContext.pool->Destroy();
    delete renderContext.pool;
    renderContext.pool = CreateRenderPool(TimedWorker, WORKER_COUNT);
    RenderContext& context = renderContext;

    double pickup = 0, trace = 0, wait = 0, sweep = 0;
    double tile[TILE_COUNT] = {};
    for (auto _ : state) {
        const Clock::time_point queued = Clock::now();
        context.passCount += 1.0f;
        for (int32_t i = 0; i < TILE_COUNT; ++i) context.tileJobs[i] = QUADRANTS[i];
        for (int32_t i = 0; i < TILE_COUNT; ++i) context.pool->Submit(&context.tileJobs[i]);
        while (context.pool->BusyCount() != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const Clock::time_point noticed = Clock::now();
        NormaliseAndToneMap(context.accumulation, context.display, context.preview, PIXEL_COUNT,
                            context.passCount);
        const Clock::time_point mapped = Clock::now();

        Clock::time_point firstStart = tileStart[0], lastEnd = tileEnd[0];
        for (int32_t i = 1; i < TILE_COUNT; ++i) {
            firstStart = std::min(firstStart, tileStart[i]);
            lastEnd = std::max(lastEnd, tileEnd[i]);
        }
        pickup += Milliseconds(firstStart - queued);
        trace += Milliseconds(lastEnd - firstStart);
        wait += Milliseconds(noticed - lastEnd);
        sweep += Milliseconds(mapped - noticed);
        for (int32_t i = 0; i < TILE_COUNT; ++i) tile[i] += Milliseconds(tileEnd[i] - tileStart[i]);
        state.SetIterationTime(std::chrono::duration<double>(mapped - queued).count());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["pickup_ms"] = pickup / n;
    state.counters["trace_ms"] = trace / n;
    state.counters["wait_ms"] = wait / n;
    state.counters["sweep_ms"] = sweep / n;
    // Each quadrant's own time with the other worker beside it, against
    // BM_TraceQuadrantInPackets alone.
    for (int32_t i = 0; i < TILE_COUNT; ++i)
        state.counters["tile" + std::to_string(i) + "_ms"] = tile[i] / n;
}

// All four tiles on this thread, one RandomStream, no pool and no polling.
void BM_TracePassOneThread(benchmark::State& state) {
    RendererSession session;
    RandomStream random(*renderContext.generator);
    for (auto _ : state) {
        for (const TileJob& job : QUADRANTS) TraceTile(job, random);
    }
    state.counters["passes_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// One quadrant alone on this thread: how unevenly the work of a pass is
// spread over its four tiles, which bounds what two workers can gain.
void BM_TraceQuadrantOneThread(benchmark::State& state) {
    RendererSession session;
    RandomStream random(*renderContext.generator);
    const TileJob& job = QUADRANTS[state.range(0)];
    for (auto _ : state) TraceTile(job, random);
}

// The same in packets, as each of two or more workers traces it.
void BM_TraceQuadrantInPackets(benchmark::State& state) {
    RendererSession session;
    LaneStreams streams(*renderContext.generator, ContextTracerLanes(POOL_LARGE));
    const std::unique_ptr<PacketTracer> tracer = MakeContextTracer(streams, POOL_LARGE);
    const TileJob& job = QUADRANTS[state.range(0)];
    for (auto _ : state) TraceTileInPackets(job, *tracer);
}

// The one sweep a pass makes, both buffers at full size: as much memory
// traffic as the renderer's own, with averages spread over the whole byte
// range.
void BM_NormaliseAndToneMap(benchmark::State& state) {
    for (int32_t i = 0; i < PIXEL_COUNT; ++i) {
        for (int32_t c = 0; c < 3; ++c)
            renderContext.accumulation[i][c] =
                static_cast<float>((i + 100 * c) % 300) * (7.0f / 256.0f);
    }
    for (auto _ : state) {
        NormaliseAndToneMap(renderContext.accumulation, renderContext.display,
                            renderContext.preview, PIXEL_COUNT, 7.0f);
        benchmark::ClobberMemory();
    }
}

// Laying out and writing one 512 x 512 snapshot, through to the disk.
void BM_WriteSnapshot(benchmark::State& state) {
    RendererSession session;
    for (auto _ : state) benchmark::DoNotOptimize(WriteSnapshot("1.bmp", renderContext.preview));
}

}  // namespace

BENCHMARK(BM_RenderPass)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);
BENCHMARK(BM_RenderPassSplit)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);
BENCHMARK(BM_TracePassOneThread)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_TraceQuadrantOneThread)->Unit(benchmark::kMillisecond)->DenseRange(0, 3)->MinTime(2.0);
BENCHMARK(BM_TraceQuadrantInPackets)->Unit(benchmark::kMillisecond)->DenseRange(0, 3)->MinTime(2.0);
BENCHMARK(BM_NormaliseAndToneMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSnapshot)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
