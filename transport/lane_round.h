#pragma once

// One round of the packet form on a pool's lanes, after the query has
// answered: every lane on a path ray chooses its event and follows it (a new
// ray, a shadow ray first, or the end of its path), every lane on a shadow
// ray takes its direct light and goes on to its bounce. The stages are in
// transport/lane_stages.h; this file says which lane follows which and
// leaves each lane with its next ray and a step for the way back. Idle
// lanes are left as they are.

#include "transport/lane_stages.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

// What a lane does next, by its event and the light it sampled.
template <typename L>
struct NextMove {
    using M = typename L::Mask;
    M waits;     // a shadow ray first, the bounce kept for after it
    M bounces;   // on to the bounce: after the shadow ray, or without one
    M refracts;  // through the glass
    M trapped;   // totally reflected in the glass: black
    M ended;     // the path ends here, with its last colour
    M moves;     // a new ray to ask about
};

template <typename L>
LANE_INLINE NextMove<L> DecideMove(const PathEvent<L>& e, const LightSample<L>& light,
                                   const Specular<L>& specular, typename L::Mask missed) {
    NextMove<L> m;
    m.waits = e.lights && light.needsShadow;
    m.bounces = e.isShadow || (e.lights && !light.needsShadow);
    m.refracts = e.refracts && !specular.totallyReflected;
    m.trapped = e.refracts && specular.totallyReflected;
    m.ended = (e.isPath && (e.atLimit || missed)) || e.emits || e.diffuseEnds || m.trapped;
    m.moves = m.waits || m.bounces || e.mirrors || m.refracts;
    return m;
}

// ---- Retire: the colour of a path's last call -------------------------------------------

template <int W>
LANE_INLINE void RetireLanes(const StageScene& scene, const Met<Lanes<W>>& met,
                             const PathEvent<Lanes<W>>& e, const NextMove<Lanes<W>>& m,
                             const LaneState& lanes, LaneOutcome& out, int base) {
    using L = Lanes<W>;
    using F = FloatLanes<W>;
    const Weights<L>& w = met.weights;
    // A diffuse surface past the limit, or the glass that keeps its ray: black
    // times the sum of weights that remain.
    F endScale = Select(m.trapped, EventScale(w.reflect, F(0.0f), w.diffuse), F(0.0f));
    endScale = Select(e.diffuseEnds, EventScale(w.reflect, w.refract, w.diffuse), endScale);
    Vec<L> last = endScale * Vec<L>{0.0f, 0.0f, 0.0f};
    const MaskLanes<W> emissionOff = (Load<W>(lanes.flags + base) & NO_EMISSION) != 0;
    last = Select(e.emits, EmittedColour<L>(w.emit, met.colour, emissionOff), last);
    const Vec<L> background = {scene.background[0], scene.background[1], scene.background[2]};
    last = Select(e.isPath && met.missed && !e.atLimit, background, last);
    last = Select(e.isPath && e.atLimit, Vec<L>{0.0f, 0.0f, 0.0f}, last);
    Store3(out.last, base, last);
    Store(out.ended + base, ToInt(m.ended));
    const IntLanes<W> used = Select(e.lights, IntLanes<W>(MAX_ROUND_WORDS), IntLanes<W>(1));
    Store(out.used + base, Select(e.hitSurface, used, IntLanes<W>(0)));
}

// ---- The step for the way back -------------------------------------------------------------

// A diffuse surface once its bounce is traced; a mirror or the glass when its
// weights change the colour.
template <int W>
LANE_INLINE void LeaveStep(const Met<Lanes<W>>& met, const PathEvent<Lanes<W>>& e,
                           const NextMove<Lanes<W>>& m, const Waiting<Lanes<W>>& waiting,
                           const Bounce<Lanes<W>>& bounce, LaneOutcome& out, int base) {
    using L = Lanes<W>;
    const Weights<L>& w = met.weights;
    const FloatLanes<W> scale = EventScale(w.reflect, w.refract, w.diffuse);
    const MaskLanes<W> scales = (e.mirrors || m.refracts) && scale != 1.0f;
    IntLanes<W> step =
        Select(scales, IntLanes<W>(int32_t{STEP_SCALE}), IntLanes<W>(int32_t{STEP_NONE}));
    Store(out.step + base, Select(m.bounces, IntLanes<W>(int32_t{STEP_DIFFUSE}), step));
    const Vec<L> direct = DirectLight<L>(waiting.directWeight, w.emit, met.colour);
    Store(out.stepScale + base, Select(e.isShadow, waiting.scale, scale));
    Store3(out.stepDirect, base, Select(e.isShadow, direct, Vec<L>{0.0f, 0.0f, 0.0f}));
    Store(out.stepBounceWeight + base, Select(e.isShadow, waiting.bounceWeight, bounce.weight));
    Store3(out.stepSurface, base, Select(e.isShadow, waiting.surface, met.colour));
}

// ---- The next ray --------------------------------------------------------------------------

// The shadow ray, the bounce (one step deeper, emission off), the mirror's or
// the glass's (same depth, flags 0); a surface that waits for its shadow ray
// keeps what follows it.
template <int W>
LANE_INLINE void NextRay(const Met<Lanes<W>>& met, const PathEvent<Lanes<W>>& e,
                         const NextMove<Lanes<W>>& m, const LightSample<Lanes<W>>& light,
                         const Specular<Lanes<W>>& specular, Waiting<Lanes<W>> waiting,
                         const Bounce<Lanes<W>>& bounce, LaneState& lanes, LaneRays& rays,
                         int base) {
    using L = Lanes<W>;
    using I = IntLanes<W>;
    const Vec<L> pendingOrigin = Select(e.isShadow, waiting.bounceOrigin, bounce.origin);
    const Vec<L> pendingDirection = Select(e.isShadow, waiting.bounceDirection, bounce.direction);
    const Waiting<L> kept = {
        light.directWeight,
        bounce.weight,
        EventScale(met.weights.reflect, met.weights.refract, met.weights.diffuse),
        met.colour,
        bounce.origin,
        bounce.direction};
    StoreWaiting(lanes, base, Select(m.waits, kept, waiting));

    const FloatLanes<W> offset =
        Select(m.refracts, specular.side * RAY_OFFSET, FloatLanes<W>(RAY_OFFSET));
    Vec<L> origin = OffsetPoint(met.point, offset, met.normal);
    Vec<L> next = Select(m.refracts, specular.refracted, specular.reflected);
    origin = Select(m.bounces, pendingOrigin, origin);
    next = Select(m.bounces, pendingDirection, next);
    origin = Select(m.waits, OffsetPoint(met.point, RAY_OFFSET, light.l), origin);
    next = Select(m.waits, light.l, next);
    const Vec<L> oldOrigin =
        Load3<W>(rays.originX + base, rays.originY + base, rays.originZ + base);
    Store3(rays.originX + base, rays.originY + base, rays.originZ + base,
           Select(m.moves, origin, oldOrigin));
    Store3(rays.directionX + base, rays.directionY + base, rays.directionZ + base,
           Select(m.moves, next, met.direction));

    const I depth = Load<W>(lanes.depth + base), flags = Load<W>(lanes.flags + base);
    const I phase = Load<W>(lanes.phase + base);
    Store(lanes.depth + base, Select(m.bounces, depth + 1, depth));
    I nextFlags = Select(e.mirrors || m.refracts, I(0), flags);
    Store(lanes.flags + base, Select(m.bounces, I(NO_EMISSION), nextFlags));
    I nextPhase = Select(m.moves, I(int32_t{LANE_PATH}), phase);
    nextPhase = Select(m.waits, I(int32_t{LANE_SHADOW}), nextPhase);
    Store(lanes.phase + base, Select(m.ended, I(int32_t{LANE_IDLE}), nextPhase));
}

// ---- The round -----------------------------------------------------------------------------

template <int W, bool SMALL, int32_t LANE_COUNT>
void AdvanceLanesOf(const StageScene& scene, const LightTable& lights, const LaneHits& hits,
                    const LaneWords& words, LaneState& lanes, LaneRays& rays, LaneOutcome& out) {
    using L = Lanes<W>;
    const Lamp<L> lamp = LampOf<L>(lights);
    for (int base = 0; base < LANE_COUNT; base += W) {
        const Met<L> met = SurfaceMet<W, SMALL>(scene, hits, rays, base);
        const PathEvent<L> event = ChoosePathEvent<W>(met, lanes, words, base);
        const LightSample<L> light = SampleLight<W>(lamp, met, words, base);
        const Bounce<L> bounce = DrawBounce<W>(met, light, event.lights, words, base);
        const Specular<L> specular = FollowSpecular<W>(met);
        const Waiting<L> waiting = LoadWaiting<W>(lanes, base);
        const NextMove<L> move = DecideMove(event, light, specular, met.missed);
        RetireLanes<W>(scene, met, event, move, lanes, out, base);
        LeaveStep<W>(met, event, move, waiting, bounce, out, base);
        NextRay<W>(met, event, move, light, specular, waiting, bounce, lanes, rays, base);
    }
}

// Each size of pool (PACKET lanes a packet) and each kind of table its own
// build: with the number of lanes known, the compiler can work on two
// chunks at once.
template <int W, int PACKET>
void AdvanceLanesOf(int32_t laneCount, const StageScene& scene, const LightTable& lights,
                    const LaneHits& hits, const LaneWords& words, LaneState& lanes, LaneRays& rays,
                    LaneOutcome& out) {
    constexpr int32_t LARGE = POOL_LARGE * PACKET, SMALL = POOL_SMALL * PACKET;
    const bool small = scene.entries <= 2 * W;
    if (laneCount == LARGE) {
        if (small)
            return AdvanceLanesOf<W, true, LARGE>(scene, lights, hits, words, lanes, rays, out);
        return AdvanceLanesOf<W, false, LARGE>(scene, lights, hits, words, lanes, rays, out);
    }
    if (small) return AdvanceLanesOf<W, true, SMALL>(scene, lights, hits, words, lanes, rays, out);
    AdvanceLanesOf<W, false, SMALL>(scene, lights, hits, words, lanes, rays, out);
}

}  // namespace

#pragma GCC diagnostic pop
