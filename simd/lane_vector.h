#pragma once

// Vectors of lanes: the x, y and z of W rays' points, directions and colours
// side by side, one lane type each. Each operation is the one float
// operation on each component, in the order math/vector.h takes them, so a
// lane rounds exactly as a Vector3 or Vector4 does. One lane's vectors are
// those plain types themselves: a point or direction is a Vector4 (w carried
// along, as everywhere else), a colour or a normal a Vector3.

#include <type_traits>
#include <utility>

#include "math/vector.h"
#include "simd/lanes.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

template <typename L>
struct LaneVector {
    typename L::Float x, y, z;
};

// The points and directions (Point) and the colours and normals (Colour)
// of lanes L.
template <typename L>
struct VectorsOf {
    using Point = LaneVector<L>;
    using Colour = LaneVector<L>;
};
template <>
struct VectorsOf<Lanes<1>> {
    using Point = Vector4;
    using Colour = Vector3;
};

// A point or direction (Vec) and a colour or normal (Vec3) of lanes L.
template <typename L>
using Vec = typename VectorsOf<L>::Point;
template <typename L>
using Vec3 = typename VectorsOf<L>::Colour;

// A vector of its three components; a Vector4 made so is a direction (w 0).
template <typename V, typename F>
LANE_INLINE V Make3(F x, F y, F z) {
    if constexpr (std::is_same_v<V, Vector4>) {
        return {x, y, z, 0.0f};
    } else {
        return {x, y, z};
    }
}

// The lane type of a vector's components.
template <typename V>
using ComponentOf = std::remove_cvref_t<decltype(std::declval<V>().x)>;

template <typename L>
LANE_INLINE LaneVector<L> operator+(const LaneVector<L>& a, const LaneVector<L>& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
template <typename L>
LANE_INLINE LaneVector<L> operator-(const LaneVector<L>& a, const LaneVector<L>& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
template <typename L>
LANE_INLINE LaneVector<L> operator-(const LaneVector<L>& a) {
    return {-a.x, -a.y, -a.z};
}
// A direction negated keeps its w.
LANE_INLINE Vector4 operator-(const Vector4& a) {
    return {-a.x, -a.y, -a.z, a.w};
}
template <typename L, typename S>
LANE_INLINE LaneVector<L> operator*(const S& s, const LaneVector<L>& v) {
    return {s * v.x, s * v.y, s * v.z};
}

template <typename L>
LANE_INLINE typename L::Float Dot3(const LaneVector<L>& a, const LaneVector<L>& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

template <typename L>
LANE_INLINE LaneVector<L> Cross3(const LaneVector<L>& a, const LaneVector<L>& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The vector times 1 / sqrt(squared length); squared lengths at or below the
// smallest normal float give the zero vector: math/vector.h's Normalize3,
// which is this on one lane.
template <typename L>
LANE_INLINE LaneVector<L> Normalize3(const LaneVector<L>& v) {
    using F = typename L::Float;
    const F lengthSquared = v.x * v.x + v.y * v.y + v.z * v.z;
    const auto longEnough = lengthSquared > SMALLEST_NORMAL;
    const F scale = 1.0f / Sqrt(lengthSquared);
    return {Select(longEnough, v.x * scale, 0.0f), Select(longEnough, v.y * scale, 0.0f),
            Select(longEnough, v.z * scale, 0.0f)};
}

template <typename M, typename L>
LANE_INLINE LaneVector<L> Select(const M& m, const LaneVector<L>& a, const LaneVector<L>& b) {
    return {Select(m, a.x, b.x), Select(m, a.y, b.y), Select(m, a.z, b.z)};
}
template <typename M, typename L>
LANE_INLINE LaneVector<L> Blend(const M& m, const LaneVector<L>& a, const LaneVector<L>& b) {
    return {Blend(m, a.x, b.x), Blend(m, a.y, b.y), Blend(m, a.z, b.z)};
}
LANE_INLINE Vector3 Select(bool m, const Vector3& a, const Vector3& b) {
    return m ? a : b;
}
LANE_INLINE Vector4 Select(bool m, const Vector4& a, const Vector4& b) {
    return m ? a : b;
}
LANE_INLINE Vector3 Blend(bool m, const Vector3& a, const Vector3& b) {
    return {Blend(m, a.x, b.x), Blend(m, a.y, b.y), Blend(m, a.z, b.z)};
}
LANE_INLINE Vector4 Blend(bool m, const Vector4& a, const Vector4& b) {
    return {Blend(m, a.x, b.x), Blend(m, a.y, b.y), Blend(m, a.z, b.z), Blend(m, a.w, b.w)};
}

// W lanes of each axis from arrays laid out as [3][N] or as three arrays.
template <int W>
LANE_INLINE auto Load3(const float* x, const float* y, const float* z) {
    return LaneVector<Lanes<W>>{Load<W>(x), Load<W>(y), Load<W>(z)};
}
template <int W, int N>
LANE_INLINE auto Load3(const float (&axes)[3][N], int base) {
    return Load3<W>(axes[0] + base, axes[1] + base, axes[2] + base);
}
template <typename L>
LANE_INLINE void Store3(float* x, float* y, float* z, const LaneVector<L>& v) {
    Store(x, v.x);
    Store(y, v.y);
    Store(z, v.z);
}
template <typename L, int N>
LANE_INLINE void Store3(float (&axes)[3][N], int base, const LaneVector<L>& v) {
    Store3(axes[0] + base, axes[1] + base, axes[2] + base, v);
}

}  // namespace

#pragma GCC diagnostic pop
