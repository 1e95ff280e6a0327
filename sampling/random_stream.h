#pragma once

// One thread's draws from the shared generator. It reserves consecutive
// positions of the sequence a block at a time and hands them out one by one,
// so two threads drawing flat out do not fight over the lock on every draw.
// Every word handed out is its own position of the generator's sequence; a
// single thread drawing alone receives exactly that sequence, in order. Words
// reserved but never drawn (when the stream is dropped) are simply skipped.
//
// Or the words of one sample's own stream of the per-pixel generator
// (sampling/philox.h), from the first, for a render whose pictures must not
// depend on how its workers interleave.

#include <cstdint>
#include <memory>

#include "sampling/mersenne_twister.h"

class RandomStream {
public:
    static constexpr int32_t MAX_BLOCK = 16384;
    // The lock changing hands costs about a microsecond when many threads
    // want it at once, so a block must be long enough to hide it: 4096 words
    // are a few hundred camera samples of work, and with fifteen threads
    // drawing flat out a block of 1024 costs each thread about twice what one
    // of 4096 does per draw (bench/generator_bench.cpp).
    static constexpr int32_t DEFAULT_BLOCK = 4096;

    // A block size outside 1..MAX_BLOCK is clamped into it.
    explicit RandomStream(MersenneTwister& generator, int32_t blockSize = DEFAULT_BLOCK);
    // A stream whose blocks are the next words of another stream instead of
    // reservations of the generator: the many streams of one thread then
    // share that stream's reservations, and the lock taken for them, while
    // each holds only a short block. Every word still goes to one draw.
    RandomStream(RandomStream& source, int32_t blockSize);
    // A stream of the per-pixel generator under seed; it hands out nothing
    // before StartSample.
    explicit RandomStream(uint32_t seed);

    bool PerPixel() const { return perPixel; }
    // From now on the words of pixel's sample in pass (0 for the first),
    // from its stream's first word. Per-pixel streams only.
    void StartSample(uint32_t pass, uint32_t pixel);

    uint32_t NextU32() {
        if (next == count) Refill();
        ++draws;
        return words[next++];
    }
    double NextUnit() { return UnitFromWord(NextU32()); }

    // The next count words (count <= MAX_PEEK) without drawing them, for a
    // caller that knows how many it needs only once it has read the first.
    // When fewer are left, the next block is reserved behind them, so the
    // words still come out in order and none is skipped; Consume then draws
    // the first used of them.
    static constexpr int32_t MAX_PEEK = 8;
    const uint32_t* Peek(int32_t count) {
        while (this->count - next < count) TopUp();  // twice only for a block below count
        return words + next;
    }
    void Consume(int32_t used) {
        next += used;
        draws += static_cast<uint64_t>(used);
    }

    // The words reserved but not handed out yet, in order; how many. A
    // render that stops counts them as still to come (generator_state.h).
    // They are one run of the generator's sequence unless Peek has joined
    // two blocks; the one-worker stream, the only one counted, never peeks.
    int32_t Undrawn(const uint32_t*& first) const {
        first = words + next;
        return count - next;
    }

    // Draws handed out so far (tests count the draws of a path with it).
    uint64_t draws = 0;

private:
    void Refill();
    void TopUp();
    // The next count words into out, from the generator or the source.
    void Reserve(uint32_t* out, int32_t count);
    // The next count words of this stream into out, drawn.
    void Take(uint32_t* out, int32_t count);

    MersenneTwister* generator = nullptr;
    RandomStream* source = nullptr;
    // The per-pixel generator's sample and its next block.
    bool perPixel = false;
    uint32_t seed = 0, pass = 0, pixel = 0, nextBlock = 0;
    int32_t blockSize;
    int32_t next = 0;
    int32_t count = 0;
    // Room for a block behind a peek's leftovers, made with the stream: a
    // worker with many lanes keeps many streams, each only as long as its
    // block.
    std::unique_ptr<uint32_t[]> storage;
    uint32_t* words;
};
