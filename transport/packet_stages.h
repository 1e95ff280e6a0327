#pragma once

// The estimator's work on a pool's lanes between two nearest-surface
// answers (transport/lane_round.h), with the instructions of a SIMD path.
// Each lane does what TraceRadiance does at that point of its path, with the
// same rules and the same draws in the same order; where the estimator would
// call itself, the lane is left with the new ray and a step for the way back.

#include <cstddef>
#include <cstdint>

#include "sampling/camera.h"
#include "sampling/light_table.h"
#include "sampling/philox.h"
#include "simd/simd_path.h"
#include "transport/packet_lane.h"

// The camera rays of the samples in starts, each from its two words; the
// list has room to be padded to a multiple of the SIMD width.
void StartLanes(SimdPath path, const Camera& camera, float pixelStep, LaneStarts& starts);

// Every lane that waits on the answer in hits taken on: words are its next
// ones, of which out.used says how many it drew. The first laneCount lanes
// are the pool's (PoolLanes: on the AVX-512 path 128 or 256, elsewhere 64 or
// 128).
void AdvanceLanes(SimdPath path, int32_t laneCount, const StageScene& scene,
                  const LightTable& lights, const LaneHits& hits, const LaneWords& words,
                  LaneState& lanes, LaneRays& rays, LaneOutcome& out);

// Per-pixel streams: the first two words of each sample in starts, and the
// next MAX_ROUND_WORDS of each of the first laneCount lanes on a path ray
// (from the wordsDrawn-th word of its stream), pixel (x, y) being number
// y rowLength + x.
void StartWords(SimdPath path, const PixelStreamKey& key, int32_t rowLength, LaneStarts& starts);
void RoundWords(SimdPath path, const PixelStreamKey& key, int32_t rowLength, int32_t laneCount,
                const LaneState& lanes, LaneWords& words);

// The forms compiled each for its own instructions: the build's own (four
// lanes), AVX2 (eight) and AVX-512 (sixteen).
#define KIRUNE_PACKET_STAGES(suffix)                                                           \
    void StartLanes##suffix(const Camera& camera, float pixelStep, LaneStarts& starts);        \
    void AdvanceLanes##suffix(int32_t laneCount, const StageScene& scene,                      \
                              const LightTable& lights, const LaneHits& hits,                  \
                              const LaneWords& words, LaneState& lanes, LaneRays& rays,        \
                              LaneOutcome& out);                                               \
    void StartWords##suffix(const PixelStreamKey& key, int32_t rowLength, LaneStarts& starts); \
    void RoundWords##suffix(const PixelStreamKey& key, int32_t rowLength, int32_t laneCount,   \
                            const LaneState& lanes, LaneWords& words)
KIRUNE_PACKET_STAGES(Plain);
KIRUNE_PACKET_STAGES(Avx2);
KIRUNE_PACKET_STAGES(Avx512);
#undef KIRUNE_PACKET_STAGES

// The float sine and cosine of each of count bounce angles (count a
// multiple of 16) as the stages work them out (the plain build of the code
// every path runs), for a test that holds them to the C library's on every
// angle.
void BounceSinCos(const float* theta, int32_t count, float* sine, float* cosine);

// A sample's colour: last, the colour of its path's last call, carried back
// through steps[0 .. count) from the last to the first.
Vector3 LaneColour(const PathStep* steps, size_t count, const Vector3& last);
