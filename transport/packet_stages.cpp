/*
 * Picks the instruction set for a pool's two stages, starting camera rays and advancing lanes, by
 * switching on the path and handing the same arguments to one variant, which writes its results in
 * place. Once a lane's path has ended, LaneColour folds its recorded steps into the sample's
 * colour.
 */
#include "transport/packet_stages.h"

#include "transport/estimator_rules.h"
#include "transport/packet_stage_kernel.h"

// The stages on a pool of 64 or 128 lanes, four at a time, in the build's own
// instructions: for the plain and the SSE2 paths and wherever the SIMD forms
// are not built.
void StartLanesPlain(const Camera& camera, float pixelStep, LaneStarts& starts) {
    // Sized for the largest pool whatever the pool in use, since starts carries its own count.
    StartLanesKernel<MAX_POOL_LANES, 4>(camera, pixelStep, starts);
}

void AdvanceLanesPlain(int32_t laneCount, const StageScene& scene, const LaneHits& hits,
                       const LaneWords& words, LaneState& lanes, LaneRays& rays, LaneOutcome& out) {
    // The 8 matches the AVX2 form, which serves the same pool sizes; the 4 is how many lanes are
    // worked at once.
    AdvancePoolKernel<8, 4>(laneCount, scene, hits, words, lanes, rays, out);
}

void StartLanes(SimdPath path, const Camera& camera, float pixelStep, LaneStarts& starts) {
    switch (path) {
#if KIRUNE_X86_SIMD
        case SIMD_AVX512:
            return StartLanesAvx512(camera, pixelStep, starts);
        case SIMD_AVX2:
            return StartLanesAvx2(camera, pixelStep, starts);
#endif
        default:
            return StartLanesPlain(camera, pixelStep, starts);
    }
}

void AdvanceLanes(SimdPath path, int32_t laneCount, const StageScene& scene, const LaneHits& hits,
                  const LaneWords& words, LaneState& lanes, LaneRays& rays, LaneOutcome& out) {
    switch (path) {
#if KIRUNE_X86_SIMD
        case SIMD_AVX512:
            return AdvanceLanesAvx512(laneCount, scene, hits, words, lanes, rays, out);
        case SIMD_AVX2:
            return AdvanceLanesAvx2(laneCount, scene, hits, words, lanes, rays, out);
#endif
        default:
            return AdvanceLanesPlain(laneCount, scene, hits, words, lanes, rays, out);
    }
}

void BounceSinCos(const float* theta, int32_t count, float* sine, float* cosine) {
    constexpr int32_t CHUNK = 64;
    int32_t wanted[CHUNK];
    for (int32_t& w : wanted) w = 1;
    // Whole blocks only: with count 130 the blocks at 0 and 64 run and the last two outputs stay
    // unwritten.
    for (int32_t first = 0; first + CHUNK <= count; first += CHUNK)
        stage::FloatSinCosLanes<CHUNK>(theta + first, wanted, sine + first, cosine + first);
}

Vector3 LaneColour(const PathStep* steps, size_t count, const Vector3& last) {
    Vector3 colour = last;
    // The last step is applied first, as nested calls return. With count 0 the result is last
    // itself; specular scales 0.5 then 0.2 turn a last of 1 into 0.2, then 0.1.
    for (const PathStep* step = steps + count; step-- != steps;) {
        if (step->diffuse) {
            // Here scale multiplies the whole result, direct light included.
            colour = step->scale *
                     DiffuseReflected(step->direct, step->bounceWeight, colour, step->surface);
        } else {
            colour = step->scale * colour;
        }
    }
    return colour;
}
