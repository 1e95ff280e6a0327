#pragma once

// The rules of one estimator step, each written once over the lane type:
// TraceRadiance calls them with one lane (Lanes<1>: plain floats and
// bools), the packet stages with many. Both must round the same way at
// every step, so each rule keeps the order of its operations; where the
// estimator branches, a rule works out its values for every lane and the
// caller keeps each lane's own.

#include <cstdint>

#include "sampling/sin_cos_lanes.h"
#include "simd/lane_vector.h"
#include "simd/lanes.h"
#include "transport/trace_radiance.h"

inline constexpr float INDEX_LEAVING = 1.5f;  // glass to air: the glass's index
inline constexpr float INDEX_LEAVING_SQUARED = 2.25f;
inline constexpr float INDEX_ENTERING = 0.6666667f;  // air to glass: 1 / 1.5
inline constexpr float INDEX_ENTERING_SQUARED = 0.44444445f;
inline constexpr float LIGHT_FACTOR_SCALE = 0.15915494f;  // 1 / (2 pi)
inline constexpr float THETA_RANGE = 3.1415927f;          // pi
inline constexpr float PHI_RANGE = 6.2831855f;            // 2 pi
inline constexpr float DIFFUSE_FACTOR = 1.5707964f;       // pi / 2

namespace {

// A material's four weights.
template <typename L>
struct Weights {
    typename L::Float reflect, refract, diffuse, emit;
};

// ---- The depth rules ----------------------------------------------------------

// A ray at the depth limit is not traced: black, and its event's weight
// drops out of the caller's sum.
template <typename I>
LANE_INLINE auto PastDepthLimit(I depth) {
    return depth >= DEPTH_LIMIT;
}

// A diffuse surface's bounce goes one deeper; past the limit the surface is
// black.
template <typename I>
LANE_INLINE auto BounceWithinLimit(I depth) {
    return depth + 1 < DEPTH_LIMIT;
}

// ---- The event choice ---------------------------------------------------------

// One event in proportion to the weights, from the unit draw u. The total
// is a float sum; only the draw and the scaled draw are double.
template <typename L>
LANE_INLINE typename L::Int ChooseEvent(const Weights<L>& w, typename L::Double u) {
    using I = typename L::Int;
    const typename L::Float partial = (w.emit + w.refract) + w.reflect;
    const typename L::Double r = u * ToDouble(partial + w.diffuse);
    I event = I(int32_t{Diffuse});
    event = Select(r < ToDouble(partial), I(int32_t{Emit}), event);
    event = Select(r < ToDouble(w.refract + w.reflect), I(int32_t{Refract}), event);
    event = Select(r < ToDouble(w.reflect), I(int32_t{Reflect}), event);
    return event;
}

// The sum an event's colour is scaled by: the weights of the events that
// continue a path, less those whose ray ended unseen.
template <typename F>
LANE_INLINE F EventScale(F reflect, F refract, F diffuse) {
    return (refract + reflect) + diffuse;
}

// ---- Emission ----------------------------------------------------------------

// A bounce ray arrives with emission off: the lamp it meets was already
// counted as direct light at the surface it left.
template <typename L>
LANE_INLINE Vec3<L> EmittedColour(typename L::Float emit, const Vec3<L>& colour,
                                  typename L::Mask emissionOff) {
    return emit * Select(emissionOff, Vec3<L>{0.0f, 0.0f, 0.0f}, colour);
}

// ---- Reflection, refraction and total reflection -------------------------------

// The mirror direction of d about n, not renormalised.
template <typename V>
LANE_INLINE V ReflectedDirection(const V& d, const V& n) {
    const ComponentOf<V> c = Dot3(n, d);
    return d - (2.0f * c) * n;
}

// The glass's answer to a ray with c = n . d. The normal points out of the
// glass, so the sign of c tells entering from leaving. The term under the
// root is the index squared times (1 - |c|) squared, so only a leaving ray
// below c = 1/3 is totally reflected (k < 0).
template <typename F>
struct Refraction {
    F eta;   // the ratio of the indices
    F k;     // under the root
    F side;  // -1 entering (the new ray starts inside), +1 leaving
};

template <typename F>
LANE_INLINE Refraction<F> RefractionAt(F c) {
    const auto entering = c < 0.0f;
    const F enteringK = 1.0f - INDEX_ENTERING_SQUARED * ((1.0f + c) * (1.0f + c));
    const F leavingK = 1.0f - INDEX_LEAVING_SQUARED * ((1.0f - c) * (1.0f - c));
    return {Select(entering, F(INDEX_ENTERING), F(INDEX_LEAVING)),
            Select(entering, enteringK, leavingK), Select(entering, F(-1.0f), F(1.0f))};
}

template <typename F>
LANE_INLINE auto TotallyReflected(const Refraction<F>& glass) {
    return glass.k < 0.0f;
}

// The refracted direction; meaningful where k is not negative.
template <typename V, typename F>
LANE_INLINE V RefractedDirection(const Refraction<F>& glass, const V& d, const V& n, F c) {
    const F a = glass.side * Sqrt(glass.k) - glass.eta * c;
    return Normalize3(glass.eta * d + a * n);
}

// ---- The lamp's light at a diffuse surface -------------------------------------

// The unit direction l from p to the light sample q; returns the squared
// distance, taken before normalising (the direction's w adds 0 to it).
template <typename V>
LANE_INLINE ComponentOf<V> LightDirection(const V& q, const V& p, V& l) {
    const V v = q - p;
    l = Normalize3(v);
    return Dot3(v, v);
}

// The share of the lamp's light that reaches a point from a sample at
// squared distance distanceSquared along l, clamped to [0, 1]. A point that
// sits on the light sample itself has no direction to the light and 0 / 0
// here; the NaN goes to 0 like a light seen from behind, so the bounce
// carries the whole weight.
template <typename V, typename N, typename F>
LANE_INLINE F LightFactor(const V& l, const N& lightNormal, F distanceSquared, float totalArea) {
    F g = -Dot3(l, lightNormal) / distanceSquared * totalArea * LIGHT_FACTOR_SCALE;
    g = Select(g > 1.0f, F(1.0f), g);
    return Select(g >= 0.0f, g, F(0.0f));
}

// The direct light's weight: the surface's cosine towards the sample, not
// below 0, times the light factor.
template <typename V, typename F>
LANE_INLINE F DirectWeight(const V& n, const V& l, F g) {
    const F facing = Dot3(n, l);
    return Select(facing > 0.0f, facing, F(0.0f)) * g;
}

// Whether the shadow ray must be traced. It draws nothing, so when the
// direct weight is +0 (the surface turns away from the sample, or sees the
// lamp's back) it is not: +0 times a light's colour, which is finite and not
// negative, is the same +0 as no light at all. -0 and NaN are traced.
template <typename F>
LANE_INLINE auto NeedsShadowRay(F directWeight) {
    return directWeight != 0.0f || BitsOf(directWeight) < 0;
}

// The direct light a shadow ray brings: the first thing along it is a light.
template <typename L>
LANE_INLINE Vec3<L> DirectLight(typename L::Float directWeight, typename L::Float emitMet,
                                const Vec3<L>& colourMet) {
    return Select(emitMet == 1.0f, directWeight * colourMet, Vec3<L>{0.0f, 0.0f, 0.0f});
}

// ---- The bounce ------------------------------------------------------------------

// The bounce of a diffuse surface with normal n, from two draws: uniform in
// theta over the whole sphere, in world axes. theta is a float and takes the
// float sine and cosine; phi stays double and takes the double ones; each
// product is rounded to float as it is stored. Into the hemisphere of the
// normal by negating all of b, not by mirroring it in the surface: half the
// directions need it, at random, so it is a select, not a branch.
// cosineBounce is n . b; wanted says which lanes bounce at all.
template <typename L>
LANE_INLINE void BounceDirection(const Vec<L>& n, typename L::Double thetaDraw,
                                 typename L::Double phiDraw, typename L::Mask wanted, Vec<L>& b,
                                 typename L::Float& cosineBounce) {
    using F = typename L::Float;
    const F theta = ToFloat(thetaDraw * static_cast<double>(THETA_RANGE));
    const typename L::Double phi = phiDraw * static_cast<double>(PHI_RANGE);
    F sinTheta, cosTheta, alongY, alongX;
    FloatSinCos(theta, wanted, sinTheta, cosTheta);
    ScaledSinCos(phi, sinTheta, wanted, alongY, alongX);
    b = Make3<Vec<L>>(alongX, alongY, cosTheta);
    cosineBounce = Dot3(n, b);
    const auto flip = cosineBounce < 0.0f;
    b = Blend(flip, -b, b);
    cosineBounce = Blend(flip, -cosineBounce, cosineBounce);
}

// The bounce's weight: what the light factor leaves, times n . b.
template <typename F>
LANE_INLINE F BounceWeight(F g, F cosineBounce) {
    return (1.0f - g) * cosineBounce;
}

// A diffuse event's colour before its sum of weights: the light arriving
// (direct plus the weighted bounce) times the surface colour and pi / 2.
template <typename C, typename F>
LANE_INLINE C DiffuseReflected(const C& direct, F bounceWeight, const C& bounce, const C& surface) {
    const C arriving = direct + bounceWeight * bounce;
    return {arriving.x * surface.x * DIFFUSE_FACTOR, arriving.y * surface.y * DIFFUSE_FACTOR,
            arriving.z * surface.z * DIFFUSE_FACTOR};
}

// A point a little way along a vector.
template <typename V, typename S>
LANE_INLINE V OffsetPoint(const V& point, S distance, const V& along) {
    return point + distance * along;
}

}  // namespace
