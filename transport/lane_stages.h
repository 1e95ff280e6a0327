#pragma once

// The stages of a round on a pool's lanes, W at a time: the estimator's
// rules (transport/estimator_rules.h, sampling/camera_ray.h,
// sampling/light_point.h) on W lanes, each lane doing exactly what
// TraceRadiance does at that point of its path. Where the estimator
// branches, every lane works out each side and keeps its own, so a coin toss
// costs no wrongly guessed branch. Compiled by each instruction set's file
// (packet_stages*.cpp); everything here has internal linkage.

#include <cstdint>

#include "sampling/camera_ray.h"
#include "sampling/light_point.h"
#include "sampling/philox.h"
#include "sampling/unit_draw.h"
#include "transport/estimator_rules.h"
#include "transport/packet_lane.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

// ---- Camera rays ---------------------------------------------------------------

// The camera rays of the samples in starts, each from its two words: the
// list is padded to a multiple of W.
template <int W>
void StartLanesOf(const Camera& camera, float pixelStep, LaneStarts& starts) {
    using L = Lanes<W>;
    for (int k = 0; k < starts.count; k += W) {
        const typename L::Float u = (ToFloat(Load<W>(starts.x + k)) + 0.5f) * pixelStep;
        const typename L::Float v = (ToFloat(Load<W>(starts.y + k)) + 0.5f) * pixelStep;
        Vec<L> origin, direction;
        CameraRay<L>(camera, u, v, UnitDraw(Load<W>(starts.word[0] + k)),
                     UnitDraw(Load<W>(starts.word[1] + k)), origin, direction);
        Store3(starts.origin, k, origin);
        Store3(starts.direction, k, direction);
    }
}

// ---- The words of per-pixel streams ------------------------------------------------

// A sample's stream, by its pixel's place in the picture's rows.
template <int W>
LANE_INLINE IntLanes<W> PixelOf(const int32_t* x, const int32_t* y, int32_t rowLength) {
    return Load<W>(y) * IntLanes<W>(rowLength) + Load<W>(x);
}

// The first EARLY_WORDS words of each sample in starts, the first two of
// them also as its camera's.
template <int W>
void StartWordsOf(const PixelStreamKey& key, int32_t rowLength, LaneStarts& starts) {
    for (int k = 0; k < starts.count; k += W) {
        const IntLanes<W> pixel = PixelOf<W>(starts.x + k, starts.y + k, rowLength);
        for (int b = 0; b < EARLY_BLOCKS; ++b) {
            IntLanes<W> block[4];
            PixelBlock(key, pixel, IntLanes<W>(b), block);
            for (int w = 0; w < 4; ++w) Store(starts.early[4 * b + w] + k, block[w]);
        }
        Store(starts.word[0] + k, Load<W>(starts.early[0] + k));
        Store(starts.word[1] + k, Load<W>(starts.early[1] + k));
    }
}

// The next MAX_ROUND_WORDS words of W lanes on a path ray, from the
// wordsDrawn-th of their streams on, where all of them lie among the early
// words: gathered from them.
template <int W>
LANE_INLINE void EarlyWords(const LaneState& lanes, MaskLanes<W> path, IntLanes<W> drawn,
                            LaneWords& words, int base) {
    using I = IntLanes<W>;
    int32_t lane[W];
    for (int i = 0; i < W; ++i) lane[i] = base + i;
    // The other lanes' counts may be anything: they read the first words.
    const I first = Select(path, drawn, I(0)) * I(MAX_POOL_LANES) + Load<W>(lane);
    for (int j = 0; j < MAX_ROUND_WORDS; ++j) {
        Store(words.word[j] + base, Gather(&lanes.early[0][0], first + I(j * MAX_POOL_LANES)));
    }
}

// The same for lanes some of which have gone past the early words: the
// three blocks the words can span, and of those the words from the first
// not drawn.
template <int W>
LANE_INLINE void LateWords(const PixelStreamKey& key, IntLanes<W> pixel, IntLanes<W> drawn,
                           LaneWords& words, int base) {
    using I = IntLanes<W>;
    static_assert(MAX_ROUND_WORDS + 3 <= 12);  // three blocks hold them
    const I first = ShiftRightUnsigned(drawn, 2);
    const I skip = drawn & 3;
    // The third block holds only a sixth word from the fourth of a block on,
    // which a diffuse path (six words a surface after the camera's two)
    // never starts at.
    I block[3][4] = {};
    PixelBlock(key, pixel, first, block[0]);
    PixelBlock(key, pixel, first + 1, block[1]);
    if (Any(skip == 3)) PixelBlock(key, pixel, first + 2, block[2]);
    const auto run = [&block](int n) { return block[n / 4][n % 4]; };
    for (int j = 0; j < MAX_ROUND_WORDS; ++j) {
        const I word =
            Select(skip == 0, run(j),
                   Select(skip == 1, run(j + 1), Select(skip == 2, run(j + 2), run(j + 3))));
        Store(words.word[j] + base, word);
    }
}

// The next MAX_ROUND_WORDS words of each lane on a path ray, W lanes at a
// time: gathered from the early words while every such lane of the W is
// within them, else made.
template <int W>
void RoundWordsOf(const PixelStreamKey& key, int32_t rowLength, int32_t laneCount,
                  const LaneState& lanes, LaneWords& words) {
    for (int base = 0; base < laneCount; base += W) {
        const MaskLanes<W> path = Load<W>(lanes.phase + base) == int32_t{LANE_PATH};
        if (!Any(path)) continue;
        const IntLanes<W> drawn = Load<W>(lanes.wordsDrawn + base);
        if (Any(path && drawn > int32_t{EARLY_WORDS - MAX_ROUND_WORDS})) {
            LateWords<W>(key, PixelOf<W>(lanes.x + base, lanes.y + base, rowLength), drawn, words,
                         base);
        } else {
            EarlyWords<W>(lanes, path, drawn, words, base);
        }
    }
}

// ---- What each lane's ray met ---------------------------------------------------

template <typename L>
struct Met {
    typename L::Mask missed;
    Vec<L> point, normal, direction, colour;
    Weights<L> weights;
};

// By the packet query's item number plus one, entry 0 being nothing met (no
// weights, no light); SMALL when the table fits GatherFromSmall.
template <int W, bool SMALL>
LANE_INLINE Met<Lanes<W>> SurfaceMet(const StageScene& scene, const LaneHits& hits,
                                     const LaneRays& rays, int base) {
    const IntLanes<W> item = Load<W>(hits.item + base);
    const IntLanes<W> entry = item + 1;
    const float* const tables[11] = {scene.isSphere,  scene.normal[0], scene.normal[1],
                                     scene.normal[2], scene.colour[0], scene.colour[1],
                                     scene.colour[2], scene.reflect,   scene.refract,
                                     scene.diffuse,   scene.emit};
    FloatLanes<W> v[11];
    if constexpr (SMALL) {
        for (int c = 0; c < 11; ++c) v[c] = GatherFromSmall<W>(tables[c], entry);
    } else {
        GatherColumns<W>(tables, hits.item + base, 1, v);
    }
    Met<Lanes<W>> met;
    met.missed = item < 0;
    // A triangle's normal from the table, a sphere's with the hit.
    met.normal = Select(v[0] != 0.0f,
                        Load3<W>(hits.normalX + base, hits.normalY + base, hits.normalZ + base),
                        Vec<Lanes<W>>{v[1], v[2], v[3]});
    met.point = Load3<W>(hits.pointX + base, hits.pointY + base, hits.pointZ + base);
    met.direction =
        Load3<W>(rays.directionX + base, rays.directionY + base, rays.directionZ + base);
    met.colour = {v[4], v[5], v[6]};
    met.weights = {v[7], v[8], v[9], v[10]};
    return met;
}

// ---- The event choice and the depth rules ------------------------------------------

template <typename L>
struct PathEvent {
    using M = typename L::Mask;
    M isPath, isShadow;  // waiting for a surface, or for a shadow ray's answer
    M atLimit;           // a ray at the depth limit: black
    M hitSurface;        // a path ray that met a surface and chooses an event
    M diffuseEnds;       // a diffuse surface whose bounce would pass the limit
    M lights;            // a diffuse surface that samples the lamp and bounces
    M mirrors, refracts, emits;
};

template <int W>
LANE_INLINE PathEvent<Lanes<W>> ChoosePathEvent(const Met<Lanes<W>>& met, const LaneState& lanes,
                                                const LaneWords& words, int base) {
    using I = IntLanes<W>;
    const I phase = Load<W>(lanes.phase + base);
    const I depth = Load<W>(lanes.depth + base);
    PathEvent<Lanes<W>> e;
    e.isPath = phase == int32_t{LANE_PATH};
    e.isShadow = phase == int32_t{LANE_SHADOW};
    e.atLimit = PastDepthLimit(depth);
    e.hitSurface = e.isPath && !e.atLimit && !met.missed;
    const I event = ChooseEvent<Lanes<W>>(met.weights, UnitDraw(Load<W>(words.word[0] + base)));
    const MaskLanes<W> diffuse = e.hitSurface && event == int32_t{Diffuse};
    e.diffuseEnds = diffuse && !BounceWithinLimit(depth);
    e.lights = diffuse && BounceWithinLimit(depth);
    e.mirrors = e.hitSurface && event == int32_t{Reflect};
    e.refracts = e.hitSurface && event == int32_t{Refract};
    e.emits = e.hitSurface && event == int32_t{Emit};
    return e;
}

// ---- Light sampling ----------------------------------------------------------------

template <typename L>
struct LightSample {
    Vec<L> l;  // towards the point on the lamp
    typename L::Float g, directWeight;
    typename L::Mask needsShadow;
};

template <int W>
LANE_INLINE LightSample<Lanes<W>> SampleLight(const Lamp<Lanes<W>>& lamp, const Met<Lanes<W>>& met,
                                              const LaneWords& words, int base) {
    using L = Lanes<W>;
    Vec<L> q, lightNormal;
    LightPoint<L>(lamp, UnitDraw(Load<W>(words.word[1] + base)),
                  UnitDraw(Load<W>(words.word[2] + base)), UnitDraw(Load<W>(words.word[3] + base)),
                  q, lightNormal);
    LightSample<L> s;
    const FloatLanes<W> distanceSquared = LightDirection(q, met.point, s.l);
    s.g = LightFactor(s.l, lightNormal, distanceSquared, lamp.totalArea);
    s.directWeight = DirectWeight(met.normal, s.l, s.g);
    s.needsShadow = NeedsShadowRay(s.directWeight);
    return s;
}

// ---- The bounce ----------------------------------------------------------------------

template <typename L>
struct Bounce {
    Vec<L> origin, direction;
    typename L::Float weight;
};

template <int W>
LANE_INLINE Bounce<Lanes<W>> DrawBounce(const Met<Lanes<W>>& met, const LightSample<Lanes<W>>& s,
                                        MaskLanes<W> wanted, const LaneWords& words, int base) {
    using L = Lanes<W>;
    Bounce<L> b;
    FloatLanes<W> cosineBounce;
    BounceDirection<L>(met.normal, UnitDraw(Load<W>(words.word[4] + base)),
                       UnitDraw(Load<W>(words.word[5] + base)), wanted, b.direction, cosineBounce);
    b.weight = BounceWeight(s.g, cosineBounce);
    b.origin = OffsetPoint(met.point, RAY_OFFSET, b.direction);
    return b;
}

// ---- Reflection and refraction ----------------------------------------------------------

template <typename L>
struct Specular {
    Vec<L> reflected, refracted;
    typename L::Float side;  // where the refracted ray starts: -1 inside, +1 outside
    typename L::Mask totallyReflected;
};

template <int W>
LANE_INLINE Specular<Lanes<W>> FollowSpecular(const Met<Lanes<W>>& met) {
    Specular<Lanes<W>> s;
    const FloatLanes<W> c = Dot3(met.normal, met.direction);
    const Refraction<FloatLanes<W>> glass = RefractionAt(c);
    s.reflected = ReflectedDirection(met.direction, met.normal);
    s.refracted = RefractedDirection(glass, met.direction, met.normal, c);
    s.side = glass.side;
    s.totallyReflected = TotallyReflected(glass);
    return s;
}

// ---- The shadow query's answer ------------------------------------------------------------

// A diffuse surface waiting for its shadow ray: what it keeps meanwhile.
template <typename L>
struct Waiting {
    typename L::Float directWeight, bounceWeight, scale;
    Vec<L> surface, bounceOrigin, bounceDirection;
};

template <int W>
LANE_INLINE Waiting<Lanes<W>> LoadWaiting(const LaneState& lanes, int base) {
    return {Load<W>(lanes.directWeight + base), Load<W>(lanes.bounceWeight + base),
            Load<W>(lanes.scale + base),        Load3<W>(lanes.surface, base),
            Load3<W>(lanes.bounceOrigin, base), Load3<W>(lanes.bounceDirection, base)};
}

template <int W>
LANE_INLINE void StoreWaiting(LaneState& lanes, int base, const Waiting<Lanes<W>>& w) {
    Store(lanes.directWeight + base, w.directWeight);
    Store(lanes.bounceWeight + base, w.bounceWeight);
    Store(lanes.scale + base, w.scale);
    Store3(lanes.surface, base, w.surface);
    Store3(lanes.bounceOrigin, base, w.bounceOrigin);
    Store3(lanes.bounceDirection, base, w.bounceDirection);
}

template <typename L>
LANE_INLINE Waiting<L> Select(typename L::Mask m, const Waiting<L>& a, const Waiting<L>& b) {
    return {Select(m, a.directWeight, b.directWeight),
            Select(m, a.bounceWeight, b.bounceWeight),
            Select(m, a.scale, b.scale),
            Select(m, a.surface, b.surface),
            Select(m, a.bounceOrigin, b.bounceOrigin),
            Select(m, a.bounceDirection, b.bounceDirection)};
}

}  // namespace

#pragma GCC diagnostic pop
