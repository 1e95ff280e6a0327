// The stages 8 lanes at a time, compiled for AVX2 (no FMA contraction: the
// build forbids it) and called only where the processor has it.

#include "transport/lane_round.h"
#include "transport/packet_stages.h"

void StartLanesAvx2(const Camera& camera, float pixelStep, LaneStarts& starts) {
    StartLanesOf<8>(camera, pixelStep, starts);
}

void AdvanceLanesAvx2(int32_t laneCount, const StageScene& scene, const LightTable& lights,
                      const LaneHits& hits, const LaneWords& words, LaneState& lanes,
                      LaneRays& rays, LaneOutcome& out) {
    AdvanceLanesOf<8, 8>(laneCount, scene, lights, hits, words, lanes, rays, out);
}

void StartWordsAvx2(const PixelStreamKey& key, int32_t rowLength, LaneStarts& starts) {
    StartWordsOf<8>(key, rowLength, starts);
}

void RoundWordsAvx2(const PixelStreamKey& key, int32_t rowLength, int32_t laneCount,
                    const LaneState& lanes, LaneWords& words) {
    RoundWordsOf<8>(key, rowLength, laneCount, lanes, words);
}
