// The stages on a pool of 128 or 256 lanes, sixteen at a time, compiled with
// avx512f (no FMA contraction: the build forbids it) and called only where
// the processor has it.

#include "transport/packet_stage_kernel.h"
#include "transport/packet_stages.h"

void StartLanesAvx512(const Camera& camera, float pixelStep, LaneStarts& starts) {
    StartLanesKernel<MAX_POOL_LANES, 16>(camera, pixelStep, starts);
}

void AdvanceLanesAvx512(int32_t laneCount, const StageScene& scene, const LaneHits& hits,
                        const LaneWords& words, LaneState& lanes, LaneRays& rays,
                        LaneOutcome& out) {
    AdvancePoolKernel<16, 16>(laneCount, scene, hits, words, lanes, rays, out);
}
