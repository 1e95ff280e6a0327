// The cost of one draw: straight from the generator under its lock, and
// through a RandomStream, on one thread and with two threads drawing from the
// one generator at once (as the two workers do).
//
// With two threads the library's Time column is wall time over the draws of
// both threads together; the per_thread_draw counter is what one draw costs
// the thread that makes it (wall time per draw of one thread), the figure to
// compare with the one-thread run.

#include <benchmark/benchmark.h>

#include "sampling/random_stream.h"

namespace {

// The one generator both threads draw from, seeded as at start-up.
struct SeededGenerator {
    SeededGenerator() { generator.Seed(0); }
    MersenneTwister generator;
};

MersenneTwister& SharedGenerator() {
    static SeededGenerator shared;
    return shared.generator;
}

// Seconds per draw of one thread: its draws over the wall time, inverted.
void CountPerThreadDraws(benchmark::State& state) {
    state.counters["per_thread_draw"] =
        benchmark::Counter(static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kAvgThreads |
                               benchmark::Counter::kInvert);
}

// Every draw takes the lock.
void BM_LockedDraw(benchmark::State& state) {
    MersenneTwister& generator = SharedGenerator();
    for (auto _ : state) benchmark::DoNotOptimize(generator.NextU32());
    CountPerThreadDraws(state);
}
BENCHMARK(BM_LockedDraw)->Threads(1)->Threads(2)->UseRealTime();

// Each thread draws through its own stream; the argument is the block size.
void BM_StreamDraw(benchmark::State& state) {
    RandomStream stream(SharedGenerator(), static_cast<int32_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(stream.NextU32());
    CountPerThreadDraws(state);
}
BENCHMARK(BM_StreamDraw)
    ->ArgName("block")
    ->Arg(64)
    ->Arg(256)
    ->Arg(RandomStream::DEFAULT_BLOCK)
    ->Arg(RandomStream::MAX_BLOCK)
    ->Threads(1)
    ->Threads(2)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
