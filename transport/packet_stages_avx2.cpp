// The stages on 8 lanes, compiled with avx2 (no FMA contraction: the
// build forbids it) and called only where the processor has it.

#include "transport/packet_stage_kernel.h"
#include "transport/packet_stages.h"

void StartLanesAvx2(const Camera& camera, float pixelStep, const int32_t* start,
                    const LaneWords& words, LaneState& lanes, RayPacket& rays) {
    StartLanesKernel<8>(camera, pixelStep, start, words, lanes, rays);
}

void AdvanceLanesAvx2(const StageScene& scene, const PacketHits& hits, const LaneWords& words,
                      LaneState& lanes, RayPacket& rays, LaneOutcome& out) {
    AdvanceLanesKernel<8, 8>(scene, hits, words, lanes, rays, out);
}
