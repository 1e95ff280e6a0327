#pragma once

// The x, y and z of W points or directions side by side, one per lane, and
// the vector operations the primitive tests use, each in the order of
// operations of its Vector4 form in math/vector.h, so every lane rounds as
// the one-lane form does. Lanes<1> makes them plain floats.
//
// Internal linkage, as in simd/lanes.h: the files compiled for AVX2 and
// AVX-512 include this too.

#include "math/vector.h"
#include "simd/lanes.h"

namespace {

template <class L>
struct LaneVector {
    typename L::Float x, y, z;
};

template <class L>
struct LaneRay {
    LaneVector<L> origin, direction;
};

// x, y and z of v in every lane.
template <class L>
LANE_INLINE LaneVector<L> Broadcast(const Vector4& v) {
    return {v.x, v.y, v.z};
}

// x, y and z of three floats in every lane.
template <class L>
LANE_INLINE LaneVector<L> Broadcast(const float (&xyz)[3]) {
    return {xyz[0], xyz[1], xyz[2]};
}

// One lane's x, y and z as a Vector4, with w.
LANE_INLINE Vector4 Vector4Of(const LaneVector<Lanes<1>>& v, float w) {
    return {v.x, v.y, v.z, w};
}

template <class L>
LANE_INLINE LaneRay<L> Broadcast(const Vector4& origin, const Vector4& direction) {
    return {Broadcast<L>(origin), Broadcast<L>(direction)};
}

template <class L>
LANE_INLINE LaneVector<L> operator+(const LaneVector<L>& a, const LaneVector<L>& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

template <class L>
LANE_INLINE LaneVector<L> operator-(const LaneVector<L>& a, const LaneVector<L>& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

template <class L>
LANE_INLINE LaneVector<L> operator*(typename L::Float s, const LaneVector<L>& v) {
    return {s * v.x, s * v.y, s * v.z};
}

template <class L>
LANE_INLINE typename L::Float Dot3(const LaneVector<L>& a, const LaneVector<L>& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

template <class L>
LANE_INLINE LaneVector<L> Cross3(const LaneVector<L>& a, const LaneVector<L>& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// o + t d, as a ray's point at distance t is formed.
template <class L>
LANE_INLINE LaneVector<L> PointAlong(const LaneRay<L>& ray, typename L::Float t) {
    return ray.origin + t * ray.direction;
}

// Normalize3: the vector times 1 / sqrt(squared length), or the zero vector
// where that length is not above the smallest normal float.
template <class L>
LANE_INLINE LaneVector<L> Normalize3(const LaneVector<L>& v) {
    using Float = typename L::Float;
    const Float lengthSquared = v.x * v.x + v.y * v.y + v.z * v.z;
    const typename L::Mask normal = lengthSquared > SMALLEST_NORMAL;
    if (!Any(normal)) return {0.0f, 0.0f, 0.0f};
    const Float scale = 1.0f / Sqrt(lengthSquared);
    return {Select(normal, v.x * scale, 0.0f), Select(normal, v.y * scale, 0.0f),
            Select(normal, v.z * scale, 0.0f)};
}

}  // namespace
