/*
 * Hands each stage of the packet tracer to the form built for the given SIMD path, and folds an
 * ended path's steps into its colour. The four dispatchers pass their arguments on unchanged and
 * keep no state; a path without a case of its own takes the four-lane form. With per-pixel
 * streams, StartWords runs before StartLanes and RoundWords before AdvanceLanes, since each fills
 * the words the next one reads.
 */
#include "transport/packet_stages.h"

#include "transport/lane_round.h"

// The stages four lanes at a time, in the build's own instructions: for the
// plain and the SSE2 paths, and wherever the wider forms are not built.
void StartLanesPlain(const Camera& camera, float pixelStep, LaneStarts& starts) {
    StartLanesOf<4>(camera, pixelStep, starts);
}

void AdvanceLanesPlain(int32_t laneCount, const StageScene& scene, const LightTable& lights,
                       const LaneHits& hits, const LaneWords& words, LaneState& lanes,
                       LaneRays& rays, LaneOutcome& out) {
    AdvanceLanesOf<4, 8>(laneCount, scene, lights, hits, words, lanes, rays, out);
}

void StartWordsPlain(const PixelStreamKey& key, int32_t rowLength, LaneStarts& starts) {
    StartWordsOf<4>(key, rowLength, starts);
}

void RoundWordsPlain(const PixelStreamKey& key, int32_t rowLength, int32_t laneCount,
                     const LaneState& lanes, LaneWords& words) {
    RoundWordsOf<4>(key, rowLength, laneCount, lanes, words);
}

// The path is taken at its word: nothing here asks the processor whether it has those
// instructions.
void StartLanes(SimdPath path, const Camera& camera, float pixelStep, LaneStarts& starts) {
    // Without KIRUNE_X86_SIMD the wide cases go together with their calls, so the build needs no
    // wide forms to link and every path takes the default.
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

void AdvanceLanes(SimdPath path, int32_t laneCount, const StageScene& scene,
                  const LightTable& lights, const LaneHits& hits, const LaneWords& words,
                  LaneState& lanes, LaneRays& rays, LaneOutcome& out) {
    switch (path) {
#if KIRUNE_X86_SIMD
        case SIMD_AVX512:
            return AdvanceLanesAvx512(laneCount, scene, lights, hits, words, lanes, rays, out);
        case SIMD_AVX2:
            return AdvanceLanesAvx2(laneCount, scene, lights, hits, words, lanes, rays, out);
#endif
        default:
            return AdvanceLanesPlain(laneCount, scene, lights, hits, words, lanes, rays, out);
    }
}

void StartWords(SimdPath path, const PixelStreamKey& key, int32_t rowLength, LaneStarts& starts) {
    switch (path) {
#if KIRUNE_X86_SIMD
        case SIMD_AVX512:
            return StartWordsAvx512(key, rowLength, starts);
        case SIMD_AVX2:
            return StartWordsAvx2(key, rowLength, starts);
#endif
        default:
            return StartWordsPlain(key, rowLength, starts);
    }
}

// The lanes are read only, so wordsDrawn stays put until the caller adds what AdvanceLanes used.
void RoundWords(SimdPath path, const PixelStreamKey& key, int32_t rowLength, int32_t laneCount,
                const LaneState& lanes, LaneWords& words) {
    switch (path) {
#if KIRUNE_X86_SIMD
        case SIMD_AVX512:
            return RoundWordsAvx512(key, rowLength, laneCount, lanes, words);
        case SIMD_AVX2:
            return RoundWordsAvx2(key, rowLength, laneCount, lanes, words);
#endif
        default:
            return RoundWordsPlain(key, rowLength, laneCount, lanes, words);
    }
}

void BounceSinCos(const float* theta, int32_t count, float* sine, float* cosine) {
    constexpr int W = 16;
    // Whole groups only: a count of 32 takes two passes, at 0 and 16, while a tail shorter than 16
    // would stay unwritten.
    for (int32_t first = 0; first + W <= count; first += W) {
        FloatLanes<W> s, c;
        FloatSinCos(Load<W>(theta + first), MaskLanes<W>(true), s, c);
        Store(sine + first, s);
        Store(cosine + first, c);
    }
}

Vector3 LaneColour(const PathStep* steps, size_t count, const Vector3& last) {
    Vector3 colour = last;
    // Tested before the decrement, so the body starts at steps[count - 1], and a count of 0
    // returns last unchanged.
    for (const PathStep* step = steps + count; step-- != steps;) {
        // The colour so far is what the bounce brought back; a specular step has no direct light
        // to add.
        if (step->diffuse) {
            colour = DiffuseReflected(step->direct, step->bounceWeight, colour, step->surface);
        }
        // Scaled after the direct light is in, as TraceRadiance does on return. Two specular steps
        // of 0.5 and 0.8 turn a last of 1 into 0.8, then 0.4.
        colour = step->scale * colour;
    }
    return colour;
}
