#pragma once

// The words of a packet's lanes: each lane draws through a stream of its own,
// which reserves blocks of consecutive words of the shared generator, so every
// word still goes to exactly one draw and a lane's sample receives its words
// in the order it asks for them. Which block goes to which lane depends on
// when each lane runs dry, as which words go to which pixel already depends
// on how the workers interleave.

#include <cstdint>
#include <vector>

#include "sampling/mersenne_twister.h"
#include "sampling/random_stream.h"
#include "scene/packet_rays.h"

class LaneStreams {
public:
    // The generator's lock is taken once per block whichever lane asks, so a
    // packet worker reserves as often as a one-stream worker drawing as fast:
    // the lanes take the streams' own block. Each lane reads its block in
    // order, so sixteen of them cost the cache no more than one. With 8 and
    // 15 workers a block of 1024 words makes the pass slower and one of 16384
    // (a megabyte of words for sixteen lanes) is no sure gain
    // (bench/render_pass_bench.cpp, bench/generator_bench.cpp).
    static constexpr int32_t LANE_BLOCK = RandomStream::DEFAULT_BLOCK;

    // Every lane draws from generator.
    explicit LaneStreams(MersenneTwister& generator, int32_t blockSize = LANE_BLOCK);
    // Lane i draws from generators[i], for a test that needs to know each
    // lane's words.
    LaneStreams(MersenneTwister* const* generators, int32_t lanes, int32_t blockSize);

    RandomStream& operator[](int32_t lane) { return streams[lane]; }

private:
    std::vector<RandomStream> streams;  // made once, with the worker
};
