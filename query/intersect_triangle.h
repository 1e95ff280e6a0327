#pragma once

// The triangle test, written once over the lane type, in the steps the
// queries take apart: the facing gate, the distance to the plane, the edge
// tests. IntersectTriangle is its one-lane form; the packed query puts
// sixteen triangles of a packet in the lanes against one ray, the packet
// query one triangle against many rays. Each lane does IntersectTriangle's
// operations in its order (plain products and sums, no fused multiply-add, a
// true division, ordered comparisons that are false for NaN), so every lane
// is bit for bit the one-lane answer: the forms differ in what they put in a
// register, not in the arithmetic.
//
// A test reads its triangle through a view with Normal() and Vertex0(), and
// for edge e, (P, Q) = (A, B), (B, C), (C, A), From(e) = P and Along(e) =
// Q - P, each as lanes of the view's width.

#include "query/lane_ray.h"
#include "scene/primitive.h"

// Only a ray travelling against the normal can hit; a grazing one whose
// cosine lies in [-0.00001, 0] misses too, and so does a degenerate
// triangle, whose normal is zero.
inline constexpr float FACING_LIMIT = -0.00001f;

namespace {

// n . c over the normal components that are not zero (bit k of ZEROS set for
// a zero n_k), added in the full sum's order. For finite c the terms left
// out are zeros, and a zero added leaves a sum as it is: the result is bit
// for bit the full sum's wherever that is not zero, and a zero where it is.
// ZEROS = 0 is the full sum, the only form for a ray that may not be finite.
template <int ZEROS, class L>
LANE_INLINE typename L::Float NormalDot(const LaneVector<L>& n, const LaneVector<L>& c) {
    if constexpr (ZEROS == 0) {
        return n.x * c.x + n.y * c.y + n.z * c.z;
    } else if constexpr (ZEROS == 1) {
        return n.y * c.y + n.z * c.z;
    } else if constexpr (ZEROS == 2) {
        return n.x * c.x + n.z * c.z;
    } else if constexpr (ZEROS == 4) {
        return n.x * c.x + n.y * c.y;
    } else if constexpr (ZEROS == 6) {
        return n.x * c.x;
    } else if constexpr (ZEROS == 5) {
        return n.y * c.y;
    } else {
        static_assert(ZEROS == 3);
        return n.z * c.z;
    }
}

// The facing gate's cosine, n . d.
template <int ZEROS = 0, class L, class View>
LANE_INLINE typename L::Float FacingCosine(const View& triangle, const LaneVector<L>& direction) {
    return NormalDot<ZEROS>(triangle.Normal(), direction);
}

template <class F>
LANE_INLINE auto Faces(F denom) {
    return denom < FACING_LIMIT;
}

// t = ((A - o) . n) / denom: the distance along the ray to the plane.
template <class L, class View>
LANE_INLINE typename L::Float PlaneDistance(const View& triangle, const LaneVector<L>& origin,
                                            typename L::Float denom) {
    return Dot3(triangle.Vertex0() - origin, triangle.Normal()) / denom;
}

// Whether the point hit, on the triangle's plane, lies outside edge e:
// (Q - P) x (hit - P) . n > 0. A point on an edge or a vertex (exactly 0)
// belongs to the triangle, and so does a NaN, which the distance test has
// let through.
template <int ZEROS, class L, class View>
LANE_INLINE typename L::Mask OutsideEdge(const View& triangle, int e, const LaneVector<L>& hit) {
    const LaneVector<L> cross = Cross3(triangle.Along(e), hit - triangle.From(e));
    return NormalDot<ZEROS>(triangle.Normal(), cross) > 0.0f;
}

// Of the lanes in inside, those whose point lies on the inner side of every
// edge, the edges in order. On one lane && stops at the first edge that
// rejects, as the one-lane test returns there; on more, every edge is
// tested in every lane, without a branch.
template <int ZEROS = 0, class L, class View>
LANE_INLINE typename L::Mask InsideEdges(const View& triangle, const LaneVector<L>& hit,
                                         typename L::Mask inside) {
    return inside && !OutsideEdge<ZEROS>(triangle, 0, hit) &&
           !OutsideEdge<ZEROS>(triangle, 1, hit) && !OutsideEdge<ZEROS>(triangle, 2, hit);
}

}  // namespace

// One-sided: only a ray travelling against the normal can hit.
float IntersectTriangle(const Triangle& triangle, const Vector4& origin, const Vector4& direction,
                        Vector4& normal, Vector4& point);
