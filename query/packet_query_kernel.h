#pragma once

// The body of the packet query, written once over the lane width W and
// compiled by each path's file with its own: one lane on the scalar path,
// four on SSE2, eight on AVX2, sixteen on AVX-512. Everything here has
// internal linkage, as the lane type has, so each file keeps its own copy
// compiled for its own instructions.
//
// The rays take the lanes, against one primitive at a time: the sphere and
// triangle tests (query/intersect_sphere.h, intersect_triangle.h) with the
// primitive's values in every lane, so every rounding is that of the
// one-lane tests.

#include "query/intersect_sphere.h"
#include "query/intersect_triangle.h"
#include "query/packet_rays.h"

namespace {

// A packet primitive's triangle in every lane.
template <class L>
struct BroadcastTriangle {
    const PacketPrimitive& item;

    LaneVector<L> Normal() const { return Broadcast<L>(item.normal); }
    LaneVector<L> Vertex0() const { return Broadcast<L>(item.vertex0); }
    LaneVector<L> From(int e) const { return Broadcast<L>(item.from[e]); }
    LaneVector<L> Along(int e) const { return Broadcast<L>(item.along[e]); }
};

// The best hit of each lane so far: its distance, the item met there (-1 for
// none) and, where that is a sphere, its normal. A sphere's normal is taken
// where it is met, all lanes at once; a later item that replaces the hit
// leaves it unread.
template <class L>
struct LaneBest {
    typename L::Float t;
    typename L::Int item;
    LaneVector<L> normal;
};

// The acceptance of a distance: at or after the origin, and nearer than the
// best so far.
template <class F>
LANE_INLINE auto Nearer(F t, F best) {
    return t >= 0.0f && t < best;
}

// Keeps item i's distance in the lanes that accept it.
template <class L>
LANE_INLINE void Keep(LaneBest<L>& best, typename L::Mask accepted, typename L::Float t,
                      int32_t i) {
    best.t = Select(accepted, t, best.t);
    best.item = Select(accepted, typename L::Int(i), best.item);
}

// The sphere test, and the sphere's normal where some lane accepts it.
template <class L>
inline void OfferSphere(const PacketPrimitive& sphere, int32_t i, const LaneRay<L>& ray,
                        LaneBest<L>& best) {
    const LaneVector<L> centre = Broadcast<L>(sphere.centre);
    const typename L::Float t = SphereDistance(centre, sphere.radiusSquared, ray);
    const typename L::Mask accepted = Nearer(t, best.t);
    if (!Any(accepted)) return;
    const LaneVector<L> n = SphereNormal(centre, PointAlong(ray, t));
    best.normal = {Select(accepted, n.x, best.normal.x), Select(accepted, n.y, best.normal.y),
                   Select(accepted, n.z, best.normal.z)};
    Keep(best, accepted, t, i);
}

// The one-sided triangle test, the edge tests only where some lane has its
// distance nearer than its best. One lane takes the distance only where the
// ray faces the triangle; more lanes take every lane's, which costs less
// than asking first whether any of them faces it. With ZEROS (the normal's
// zero components) the test leaves out what they multiply: the facing test
// and the edges' sides compare the same values with the same bounds, so a
// ray is accepted exactly when the full test accepts it, provided every ray
// is tame (finite and in range, so no product left out could have been
// infinite or NaN). The distance is the full division either way. The
// cross-product components and hit-point coordinates nothing reads are never
// worked out.
template <int ZEROS, class L>
inline void OfferTriangle(const PacketPrimitive& item, int32_t i, const LaneRay<L>& ray,
                          LaneBest<L>& best) {
    const BroadcastTriangle<L> triangle = {item};
    const typename L::Float denom = FacingCosine<ZEROS>(triangle, ray.direction);
    const typename L::Mask facing = Faces(denom);
    if (L::WIDTH == 1 && !Any(facing)) return;
    const typename L::Float t = PlaneDistance(triangle, ray.origin, denom);
    const typename L::Mask ahead = facing && Nearer(t, best.t);
    if (!Any(ahead)) return;
    Keep(best, InsideEdges<ZEROS>(triangle, PointAlong(ray, t), ahead), t, i);
}

// The triangle test for the normal's zero components, where the rays allow.
template <class L>
inline void OfferTriangleFor(const PacketPrimitive& item, int32_t zeros, int32_t i,
                             const LaneRay<L>& ray, LaneBest<L>& best) {
    switch (zeros) {
        case 1:
            return OfferTriangle<1>(item, i, ray, best);
        case 2:
            return OfferTriangle<2>(item, i, ray, best);
        case 3:
            return OfferTriangle<3>(item, i, ray, best);
        case 4:
            return OfferTriangle<4>(item, i, ray, best);
        case 5:
            return OfferTriangle<5>(item, i, ray, best);
        case 6:
            return OfferTriangle<6>(item, i, ray, best);
        default:
            return OfferTriangle<0>(item, i, ray, best);
    }
}

// Whether every component of every lane is finite and within TAME_LIMIT.
template <class L>
LANE_INLINE typename L::Mask WithinTameLimit(const LaneVector<L>& v) {
    return Abs(v.x) <= TAME_LIMIT && Abs(v.y) <= TAME_LIMIT && Abs(v.z) <= TAME_LIMIT;
}

// Whether every lane's origin and direction are finite and within
// TAME_LIMIT, and the search ends before TAME_FAR: then no edge product
// overflows.
template <class L>
inline bool Tame(const LaneRay<L>& ray, float farDistance) {
    return farDistance <= TAME_FAR &&
           All(WithinTameLimit(ray.origin) && WithinTameLimit(ray.direction));
}

// Which signs the lanes' directions have on each axis: bit 2k for some
// d_k < 0, bit 2k + 1 for some d_k > 0.
template <class L>
inline int32_t DirectionSigns(const LaneVector<L>& d) {
    return Any(d.x < 0.0f) | Any(d.x > 0.0f) << 1 | Any(d.y < 0.0f) << 2 | Any(d.y > 0.0f) << 3 |
           Any(d.z < 0.0f) << 4 | Any(d.z > 0.0f) << 5;
}

// W rays, from lane base of the packet, each against every item in order;
// a later item must be strictly nearer to replace the best.
template <int W>
inline void NearestLanes(const PacketPrimitive* items, int32_t count, float farDistance,
                         const RayPacket& rays, int base, PacketHits& hits) {
    using L = Lanes<W>;
    const LaneRay<L> ray = {
        {Load<W>(rays.originX + base), Load<W>(rays.originY + base), Load<W>(rays.originZ + base)},
        {Load<W>(rays.directionX + base), Load<W>(rays.directionY + base),
         Load<W>(rays.directionZ + base)}};
    const bool tame = Tame(ray, farDistance);
    const int32_t signs = DirectionSigns(ray.direction);
    LaneBest<L> best = {farDistance, -1, {0.0f, 0.0f, 0.0f}};
    for (int32_t i = 0; i < count; ++i) {
        if (items[i].isSphere) {
            OfferSphere(items[i], i, ray, best);
        } else if (signs & items[i].facingSigns) {
            OfferTriangleFor(items[i], tame ? items[i].zeroAxes : 0, i, ray, best);
        }
    }
    Store(hits.distance + base, best.t);
    Store(hits.item + base, best.item);
    const LaneVector<L> point = PointAlong(ray, best.t);
    Store(hits.pointX + base, point.x);
    Store(hits.pointY + base, point.y);
    Store(hits.pointZ + base, point.z);
    Store(hits.normalX + base, best.normal.x);
    Store(hits.normalY + base, best.normal.y);
    Store(hits.normalZ + base, best.normal.z);
}

// A packet's LANES rays, W at a time.
template <int W, int LANES>
inline void NearestKernel(const PacketPrimitive* items, int32_t count, float farDistance,
                          const RayPacket& rays, PacketHits& hits) {
    for (int base = 0; base < LANES; base += W)
        NearestLanes<W>(items, count, farDistance, rays, base, hits);
}

}  // namespace
