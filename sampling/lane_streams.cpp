/*
 * Sets up one stream per lane, fed either through one common stream or straight from separate
 * generators.
 */
#include "sampling/lane_streams.h"

LaneStreams::LaneStreams(MersenneTwister& generator, int32_t lanes, int32_t blockSize)
    : shared(std::make_unique<RandomStream>(generator, SHARED_BLOCK)) {
    streams.reserve(lanes);
    for (int32_t i = 0; i < lanes; ++i) streams.emplace_back(*shared, blockSize);
}

// Leaves shared null; generators must hold at least lanes valid pointers.
LaneStreams::LaneStreams(MersenneTwister* const* generators, int32_t lanes, int32_t blockSize) {
    streams.reserve(lanes);
    for (int32_t i = 0; i < lanes; ++i) streams.emplace_back(*generators[i], blockSize);
}
