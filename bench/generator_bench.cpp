// The cost of one draw, straight from the generator under its lock and
// through a RandomStream, with 1, 2, 8 and all hardware threads drawing from
// the one generator at once.
//
// With several threads the library's Time column is wall time over the draws
// of all threads together; the per_thread_draw counter is what one draw costs
// the thread that makes it (wall time per draw of one thread), the figure to
// compare with the one-thread run.
//
// The flat-out runs draw and do nothing else, the hardest case for the shared
// part. The paced runs do a fixed chain of arithmetic between draws, about
// what a camera sample does per draw (roughly ten draws in half a
// microsecond), which is what the workers ask of the generator.

#include <benchmark/benchmark.h>

#include <thread>

#include "sampling/random_stream.h"

namespace {

// The one generator all threads draw from, seeded as at start-up.
struct SeededGenerator {
    SeededGenerator() { generator.Seed(0); }
    MersenneTwister generator;
};

MersenneTwister& SharedGenerator() {
    static SeededGenerator shared;
    return shared.generator;
}

void DrawingThreads(benchmark::internal::Benchmark* benchmark) {
    const int all = static_cast<int>(std::thread::hardware_concurrency());
    for (int threads : {1, 2, 8}) {
        if (threads < all) benchmark->Threads(threads);
    }
    benchmark->Threads(all > 0 ? all : 1);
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
    ->Arg(1024)
    ->Arg(RandomStream::DEFAULT_BLOCK)
    ->Arg(RandomStream::MAX_BLOCK)
    ->Apply(DrawingThreads)
    ->UseRealTime();

// About 50 ns of dependent arithmetic that the compiler cannot drop.
uint32_t Work(uint32_t word) {
    double x = word;
    for (int i = 0; i < 40; ++i) x = x * 0.999999 + 1.0;
    return static_cast<uint32_t>(x);
}

void BM_PacedStreamDraw(benchmark::State& state) {
    RandomStream stream(SharedGenerator());
    for (auto _ : state) benchmark::DoNotOptimize(Work(stream.NextU32()));
    CountPerThreadDraws(state);
}
BENCHMARK(BM_PacedStreamDraw)->Apply(DrawingThreads)->UseRealTime();

// The control for both: each thread draws from a generator of its own, so
// nothing is shared. Where these slow down with the thread count too, it is
// the machine (other work, shared caches, clocks), not the shared generator.
void BM_PrivateStreamDraw(benchmark::State& state) {
    SeededGenerator own;
    RandomStream stream(own.generator);
    for (auto _ : state) benchmark::DoNotOptimize(stream.NextU32());
    CountPerThreadDraws(state);
}
BENCHMARK(BM_PrivateStreamDraw)->Apply(DrawingThreads)->UseRealTime();

void BM_PacedPrivateStreamDraw(benchmark::State& state) {
    SeededGenerator own;
    RandomStream stream(own.generator);
    for (auto _ : state) benchmark::DoNotOptimize(Work(stream.NextU32()));
    CountPerThreadDraws(state);
}
BENCHMARK(BM_PacedPrivateStreamDraw)->Apply(DrawingThreads)->UseRealTime();

// One regeneration of the 624 words and the tempering of 624 words, on each
// path the processor has.
void BM_Regenerate(benchmark::State& state) {
    const SimdPath path = static_cast<SimdPath>(state.range(0));
    if (!SimdPathAvailable(path)) return state.SkipWithError("not on this processor");
    MersenneTwister generator;
    generator.Seed(0);
    for (auto _ : state) {
        RegenerateState(generator.state, path);
        benchmark::ClobberMemory();
    }
    state.SetLabel(SimdPathName(path));
}
BENCHMARK(BM_Regenerate)->DenseRange(SIMD_SCALAR, SIMD_AVX512);

void BM_Temper(benchmark::State& state) {
    const SimdPath path = static_cast<SimdPath>(state.range(0));
    if (!SimdPathAvailable(path)) return state.SkipWithError("not on this processor");
    MersenneTwister generator;
    generator.Seed(0);
    for (auto _ : state) {
        TemperWords(generator.state, MersenneTwister::N, path);
        benchmark::ClobberMemory();
    }
    state.SetLabel(SimdPathName(path));
}
BENCHMARK(BM_Temper)->DenseRange(SIMD_SCALAR, SIMD_AVX512);

}  // namespace

BENCHMARK_MAIN();
