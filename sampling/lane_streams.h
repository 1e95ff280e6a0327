#pragma once

// The words of a pool's lanes: each lane draws through a stream of its own,
// whose blocks are consecutive words of the shared generator, so every word
// still goes to exactly one draw and a lane's sample receives its words in
// the order it asks for them. Which block goes to which lane depends on when
// each lane runs dry, as which words go to which pixel already depends on how
// the workers interleave.

#include <cstdint>
#include <memory>
#include <vector>

#include "sampling/mersenne_twister.h"
#include "sampling/random_stream.h"

class LaneStreams {
public:
    // The lanes of a worker take short blocks, one after another, from the
    // worker's own stream, which reserves long ones of the shared generator:
    // the lock is taken once per SHARED_BLOCK words of the worker, however
    // many lanes draw, and a pool of lanes holds little memory. A shorter
    // shared block makes a pass with fifteen workers slower; a longer lane
    // block only costs memory (bench/render_pass_bench.cpp).
    static constexpr int32_t SHARED_BLOCK = RandomStream::MAX_BLOCK;
    static constexpr int32_t LANE_BLOCK = 256;

    // A stream for each of lanes lanes, every one drawing from generator.
    LaneStreams(MersenneTwister& generator, int32_t lanes, int32_t blockSize = LANE_BLOCK);
    // Lane i draws from generators[i], for a test that needs to know each
    // lane's words.
    LaneStreams(MersenneTwister* const* generators, int32_t lanes, int32_t blockSize);

    RandomStream& operator[](int32_t lane) { return streams[lane]; }
    int32_t Lanes() const { return static_cast<int32_t>(streams.size()); }

private:
    std::unique_ptr<RandomStream> shared;  // the worker's, when the lanes share one
    std::vector<RandomStream> streams;     // made once, with the worker
};
