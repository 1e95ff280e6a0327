#pragma once

// Three lanes of floats as one vector per lane: the x, y and z of W rays'
// points, directions and colours side by side. Each operation is the one
// float operation on each component, in the order math/vector.h takes them,
// so a lane rounds exactly as a Vector3 or Vector4 does.

#include "math/vector.h"
#include "simd/lanes.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

template <typename F>
struct LaneVector {
    F x, y, z;
};

template <typename F>
LANE_INLINE LaneVector<F> operator+(const LaneVector<F>& a, const LaneVector<F>& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
template <typename F>
LANE_INLINE LaneVector<F> operator-(const LaneVector<F>& a, const LaneVector<F>& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
template <typename F>
LANE_INLINE LaneVector<F> operator-(const LaneVector<F>& a) {
    return {-a.x, -a.y, -a.z};
}
template <typename F, typename S>
LANE_INLINE LaneVector<F> operator*(const S& s, const LaneVector<F>& v) {
    return {s * v.x, s * v.y, s * v.z};
}

template <typename F>
LANE_INLINE F Dot3(const LaneVector<F>& a, const LaneVector<F>& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

template <typename M, typename F>
LANE_INLINE LaneVector<F> Select(const M& m, const LaneVector<F>& a, const LaneVector<F>& b) {
    return {Select(m, a.x, b.x), Select(m, a.y, b.y), Select(m, a.z, b.z)};
}

template <typename M, typename F>
LANE_INLINE LaneVector<F> Blend(const M& m, const LaneVector<F>& a, const LaneVector<F>& b) {
    return {Blend(m, a.x, b.x), Blend(m, a.y, b.y), Blend(m, a.z, b.z)};
}

// The vector times 1 / sqrt(squared length); squared lengths at or below the
// smallest normal float give the zero vector (math/vector.h's rule). The
// 4-component form of a direction adds its w, 0, squared: the same sum.
template <typename F>
LANE_INLINE LaneVector<F> Normalize3(const LaneVector<F>& v) {
    const F lengthSquared = v.x * v.x + v.y * v.y + v.z * v.z;
    const auto longEnough = lengthSquared > SMALLEST_NORMAL;
    const F scale = 1.0f / Sqrt(lengthSquared);
    return {Select(longEnough, v.x * scale, 0.0f), Select(longEnough, v.y * scale, 0.0f),
            Select(longEnough, v.z * scale, 0.0f)};
}

// Between the lane vectors and the plain ones, for the one-lane form.
LANE_INLINE LaneVector<float> Lanes3(const Vector4& v) {
    return {v.x, v.y, v.z};
}
LANE_INLINE LaneVector<float> Lanes3(const Vector3& v) {
    return {v.x, v.y, v.z};
}
LANE_INLINE Vector3 Plain3(const LaneVector<float>& v) {
    return {v.x, v.y, v.z};
}
// A Vector4 made in one register and stored at once: a query that loads
// the four floats together then finds them whole, where four single stores
// would hold its load up until they had all gone out.
LANE_INLINE Vector4 Plain4(const LaneVector<float>& v, float w) {
    typedef float Four __attribute__((vector_size(16)));
    const Four four = {v.x, v.y, v.z, w};
    return __builtin_bit_cast(Vector4, four);
}
LANE_INLINE Vector4 PlainPoint(const LaneVector<float>& v) { return Plain4(v, 1.0f); }
LANE_INLINE Vector4 PlainDirection(const LaneVector<float>& v) { return Plain4(v, 0.0f); }

// W lanes of each axis from arrays laid out as [3][N] or as three arrays.
template <int W>
LANE_INLINE auto Load3(const float* x, const float* y, const float* z) {
    return LaneVector<decltype(Load<W>(x))>{Load<W>(x), Load<W>(y), Load<W>(z)};
}
template <int W, int N>
LANE_INLINE auto Load3(const float (&axes)[3][N], int base) {
    return Load3<W>(axes[0] + base, axes[1] + base, axes[2] + base);
}
template <typename F>
LANE_INLINE void Store3(float* x, float* y, float* z, const LaneVector<F>& v) {
    Store(x, v.x);
    Store(y, v.y);
    Store(z, v.z);
}
template <typename F, int N>
LANE_INLINE void Store3(float (&axes)[3][N], int base, const LaneVector<F>& v) {
    Store3(axes[0] + base, axes[1] + base, axes[2] + base, v);
}

}  // namespace

#pragma GCC diagnostic pop
