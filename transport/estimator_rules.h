#pragma once

// The rules of one estimator step that the recursive TraceRadiance and the
// packet stages both follow: the constants, the event choice, refraction at
// the glass, the light factor and the bounce direction. Both must round the
// same way at every step, so each rule is written once, here, in the order
// of its operations.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "math/vector.h"
#include "sampling/random_stream.h"
#include "sampling/scaled_sin_cos.h"
#include "scene/primitive.h"
#include "transport/trace_radiance.h"

inline constexpr float INDEX_LEAVING = 1.5f;  // glass to air: the glass's index
inline constexpr float INDEX_LEAVING_SQUARED = 2.25f;
inline constexpr float INDEX_ENTERING = 0.6666667f;  // air to glass: 1 / 1.5
inline constexpr float INDEX_ENTERING_SQUARED = 0.44444445f;
inline constexpr float LIGHT_FACTOR_SCALE = 0.15915494f;  // 1 / (2 pi)
inline constexpr float THETA_RANGE = 3.1415927f;          // pi
inline constexpr float PHI_RANGE = 6.2831855f;            // 2 pi
inline constexpr float DIFFUSE_FACTOR = 1.5707964f;       // pi / 2

// A point a little way along a vector; points keep w = 1.
inline Vector4 OffsetPoint(const Vector4& point, float distance, const Vector4& along) {
    return Point(point + distance * along);
}

// x with its sign bit toggled where flip has it set: -x or x exactly.
inline float FlipSign(float x, uint32_t flip) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits ^= flip;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// One event in proportion to the weights, from the unit draw u.
inline SurfaceEvent ChooseEvent(const Material& material, double u) {
    const float reflect = material.reflect;
    const float refract = material.refract;
    const float partial = (material.emit + refract) + reflect;
    // The total is a float sum; only the draw and the scaled draw are double.
    const double r = u * (partial + material.diffuse);
    if (r < reflect) return Reflect;
    if (r < refract + reflect) return Refract;
    if (r < partial) return Emit;
    return Diffuse;
}

// The mirror direction of d about n, not renormalised.
inline Vector4 ReflectedDirection(const Vector4& d, const Vector4& n) {
    const float c = Dot3(n, d);
    return Direction(d - 2.0f * c * n);
}

// The glass's answer to a ray with c = n . d. The normal points out of the
// glass, so the sign of c tells entering from leaving. The term under the
// root is the index squared times (1 - |c|) squared, so only a leaving ray
// below c = 1/3 is totally reflected (k < 0).
struct Refraction {
    float eta;   // the ratio of the indices
    float k;     // under the root
    float side;  // -1 entering (the new ray starts inside), +1 leaving
};

inline Refraction RefractionAt(float c) {
    if (c < 0.0f)
        return {INDEX_ENTERING, 1.0f - INDEX_ENTERING_SQUARED * ((1.0f + c) * (1.0f + c)), -1.0f};
    return {INDEX_LEAVING, 1.0f - INDEX_LEAVING_SQUARED * ((1.0f - c) * (1.0f - c)), 1.0f};
}

// The refracted direction, once k is known not to be negative.
inline Vector4 RefractedDirection(const Refraction& glass, const Vector4& direction,
                                  const Vector4& n, float c) {
    const float a = glass.side * std::sqrt(glass.k) - glass.eta * c;
    return Normalize3(Direction(glass.eta * direction + a * n));
}

// The unit direction l from p to the light sample q; returns the squared
// distance, taken before normalising.
inline float LightDirection(const Vector4& q, const Vector4& p, Vector4& l) {
    const Vector4 v = Direction(q - p);
    const float distanceSquared = v.x * v.x + v.y * v.y + v.z * v.z;
    l = Normalize4(v);
    return distanceSquared;
}

// The share of the lamp's light that reaches a point from a sample at
// squared distance distanceSquared along l, clamped to [0, 1]. A point that
// sits on the light sample itself has no direction to the light and 0 / 0
// here; the NaN test sends it to 0 like a light seen from behind, so the
// bounce carries the whole weight.
inline float LightFactor(const Vector4& l, const Vector3& lightNormal, float distanceSquared,
                         float totalArea) {
    float g = -Dot3(l, lightNormal) / distanceSquared * totalArea * LIGHT_FACTOR_SCALE;
    if (!(g >= 0.0f)) {
        g = 0.0f;
    } else if (g > 1.0f) {
        g = 1.0f;
    }
    return g;
}

// The bounce of a diffuse surface with normal n, from two draws: uniform in
// theta over the whole sphere, in world axes. theta is a float and takes the
// float sine and cosine; phi stays double and takes the double ones; each
// product is rounded to float as it is stored. Into the hemisphere of the
// normal by negating all of b, not by mirroring it in the surface. Half the
// directions need it, at random, so the negation is a sign flip by mask
// rather than a branch guessed wrong half the time. cosineBounce is n . b.
inline void BounceDirection(const Vector4& n, RandomStream& random, Vector4& b,
                            float& cosineBounce) {
    const float theta = static_cast<float>(random.NextUnit() * THETA_RANGE);
    const double phi = random.NextUnit() * static_cast<double>(PHI_RANGE);
    const float sinTheta = std::sin(theta);
    float alongY, alongX;
    ScaledSinCos(phi, sinTheta, alongY, alongX);
    b = {alongX, alongY, std::cos(theta), 0.0f};
    cosineBounce = Dot3(n, b);
    const uint32_t flip = static_cast<uint32_t>(cosineBounce < 0.0f) << 31;
    b = {FlipSign(b.x, flip), FlipSign(b.y, flip), FlipSign(b.z, flip), 0.0f};
    cosineBounce = FlipSign(cosineBounce, flip);
}

// A diffuse event's colour before its sum of weights: the light arriving
// (direct plus the weighted bounce) times the surface colour and pi / 2.
inline Vector3 DiffuseReflected(const Vector3& direct, float bounceWeight, const Vector3& bounce,
                                const Vector3& surface) {
    const Vector3 arriving = direct + bounceWeight * bounce;
    return {arriving.x * surface.x * DIFFUSE_FACTOR, arriving.y * surface.y * DIFFUSE_FACTOR,
            arriving.z * surface.z * DIFFUSE_FACTOR};
}
