#include "transport/packet_stages.h"

#include "transport/estimator_rules.h"
#include "transport/packet_stage_kernel.h"

// The eight-lane stages in the build's own instructions, for the plain and
// the SSE2 paths and wherever the SIMD forms are not built.
void StartLanes8(const Camera& camera, float pixelStep, const int32_t* start,
                 const LaneWords& words, LaneState& lanes, RayPacket& rays) {
    StartLanesKernel<8>(camera, pixelStep, start, words, lanes, rays);
}

void AdvanceLanes8(const StageScene& scene, const PacketHits& hits, const LaneWords& words,
                   LaneState& lanes, RayPacket& rays, LaneOutcome& out) {
    AdvanceLanesKernel<8, 4>(scene, hits, words, lanes, rays, out);
}

void StartLanes(SimdPath path, const Camera& camera, float pixelStep, const int32_t* start,
                const LaneWords& words, LaneState& lanes, RayPacket& rays) {
    switch (path) {
#if KIRUNE_X86_SIMD
        case SIMD_AVX512:
            return StartLanesAvx512(camera, pixelStep, start, words, lanes, rays);
        case SIMD_AVX2:
            return StartLanesAvx2(camera, pixelStep, start, words, lanes, rays);
#endif
        default:
            return StartLanes8(camera, pixelStep, start, words, lanes, rays);
    }
}

void AdvanceLanes(SimdPath path, const StageScene& scene, const PacketHits& hits,
                  const LaneWords& words, LaneState& lanes, RayPacket& rays, LaneOutcome& out) {
    switch (path) {
#if KIRUNE_X86_SIMD
        case SIMD_AVX512:
            return AdvanceLanesAvx512(scene, hits, words, lanes, rays, out);
        case SIMD_AVX2:
            return AdvanceLanesAvx2(scene, hits, words, lanes, rays, out);
#endif
        default:
            return AdvanceLanes8(scene, hits, words, lanes, rays, out);
    }
}

Vector3 LaneColour(const PathStep* steps, size_t count, const Vector3& last) {
    Vector3 colour = last;
    for (const PathStep* step = steps + count; step-- != steps;) {
        if (step->diffuse) {
            colour = step->scale *
                     DiffuseReflected(step->direct, step->bounceWeight, colour, step->surface);
        } else {
            colour = step->scale * colour;
        }
    }
    return colour;
}
