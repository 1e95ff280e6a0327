// The stages on 16 lanes, compiled with avx512f (no FMA contraction: the
// build forbids it) and called only where the processor has it.

#include "transport/packet_stage_kernel.h"
#include "transport/packet_stages.h"

void StartLanesAvx512(const Camera& camera, float pixelStep, const int32_t* start,
                      const LaneWords& words, LaneState& lanes, RayPacket& rays) {
    StartLanesKernel<16>(camera, pixelStep, start, words, lanes, rays);
}

void AdvanceLanesAvx512(const StageScene& scene, const PacketHits& hits, const LaneWords& words,
                        LaneState& lanes, RayPacket& rays, LaneOutcome& out) {
    AdvanceLanesKernel<16, 16>(scene, hits, words, lanes, rays, out);
}
