// The stages on a pool of 64 or 128 lanes, eight at a time, compiled with avx2 (no
// FMA contraction: the build forbids it) and called only where the
// processor has it.

#include "transport/packet_stage_kernel.h"
#include "transport/packet_stages.h"

void StartLanesAvx2(const Camera& camera, float pixelStep, LaneStarts& starts) {
    StartLanesKernel<MAX_POOL_LANES, 8>(camera, pixelStep, starts);
}

void AdvanceLanesAvx2(int32_t laneCount, const StageScene& scene, const LaneHits& hits,
                      const LaneWords& words, LaneState& lanes, LaneRays& rays, LaneOutcome& out) {
    AdvancePoolKernel<8, 8>(laneCount, scene, hits, words, lanes, rays, out);
}
