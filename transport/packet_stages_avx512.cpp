// The stages 16 lanes at a time, compiled for AVX512 (no FMA contraction: the
// build forbids it) and called only where the processor has it.

#include "transport/lane_round.h"
#include "transport/packet_stages.h"

void StartLanesAvx512(const Camera& camera, float pixelStep, LaneStarts& starts) {
    StartLanesOf<16>(camera, pixelStep, starts);
}

void AdvanceLanesAvx512(int32_t laneCount, const StageScene& scene, const LightTable& lights,
                        const LaneHits& hits, const LaneWords& words, LaneState& lanes,
                        LaneRays& rays, LaneOutcome& out) {
    AdvanceLanesOf<16, 16>(laneCount, scene, lights, hits, words, lanes, rays, out);
}

void StartWordsAvx512(const PixelStreamKey& key, int32_t rowLength, LaneStarts& starts) {
    StartWordsOf<16>(key, rowLength, starts);
}

void RoundWordsAvx512(const PixelStreamKey& key, int32_t rowLength, int32_t laneCount,
                      const LaneState& lanes, LaneWords& words) {
    RoundWordsOf<16>(key, rowLength, laneCount, lanes, words);
}
