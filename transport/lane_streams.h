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
#include "transport/packet_lane.h"

class LaneStreams {
public:
    // The generator's lock is taken once per block whichever lane asks; a
    // pool's lanes each draw a share of the worker's words, so a lane's block
    // is shorter than a one-stream worker's, which keeps a pool's words to a
    // megabyte.
    static constexpr int32_t LANE_BLOCK = 2048;

    // Every lane draws from generator.
    explicit LaneStreams(MersenneTwister& generator, int32_t blockSize = LANE_BLOCK);
    // Lane i draws from generators[i], for a test that needs to know each
    // lane's words.
    LaneStreams(MersenneTwister* const* generators, int32_t lanes, int32_t blockSize);

    RandomStream& operator[](int32_t lane) { return streams[lane]; }

private:
    std::vector<RandomStream> streams;  // made once, with the worker
};
