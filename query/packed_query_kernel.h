#pragma once

// The one-ray packed query, written once over the lane width W and compiled
// by each path's file with its own: four lanes on SSE2, eight on AVX2,
// sixteen, a whole packet, on AVX-512. Everything here has internal
// linkage, as the lane type has: a function compiled once for AVX2 must
// never be the copy an SSE2 caller links to.
//
// The triangles of a packet take the lanes, W at a time, against the one
// ray; the steps are those of the triangle test (query/intersect_triangle.h)
// and the sphere test, in their order, so each lane rounds exactly as
// IntersectTriangle and IntersectSphere do.
//
// A query takes the lists in search order, in each the spheres first, then
// the triangles; when each of the first two lists is one sphere alone, the
// two spheres are tested side by side before the rest. A list whose box the
// ray cannot reach before the best hit so far is passed over. Otherwise, a
// packet at a time, the query finds the distance of every triangle (the
// facing gate and t = ((A - o) . n) / denom) and keeps those at 0 <= t <= best
// as candidates, and the nearest of them that contains its point (the lower
// slot among equal distances) is the packet's hit. The whole query is one
// function per path, so that the ray, the best hit and the distances are not
// handed from call to call through memory. It writes nothing but its own
// locals and the caller's record, so any number of threads may ask the same
// lists at once.

#include "query/box_skip.h"
#include "query/intersect_sphere.h"
#include "query/intersect_triangle.h"
#include "scene/object_list.h"

namespace {

constexpr float NO_CANDIDATE = __builtin_inff();  // the distance of a lane that is not a candidate

// The best hit so far. rank orders equal distances as the one-by-one
// queries would: list first, then slot. -1 while there is none.
struct Nearest {
    float t;
    int64_t rank;
    const Primitive* primitive;
};

inline int64_t Rank(int32_t list, int32_t slot) {
    return (int64_t{list} << 32) | slot;
}

// The reference's acceptance, t >= 0 and t < best. Within a list hits are
// offered kind by kind (the spheres before the triangles) and packet by
// packet, so of equal distances the lower rank is kept explicitly, which is
// what the reference's in-order scan keeps.
inline void Offer(Nearest& nearest, float t, int64_t rank, const Primitive* primitive) {
    if (t >= 0.0f && (t < nearest.t || (t == nearest.t && rank < nearest.rank)))
        nearest = {t, rank, primitive};
}

// Lanes first .. first + W - 1 of a packet, as the triangle test reads a
// triangle.
template <int W>
struct PacketTriangles {
    const TrianglePacket& packet;
    int first;

    LaneVector<Lanes<W>> Normal() const {
        return Of(packet.normalX, packet.normalY, packet.normalZ);
    }
    LaneVector<Lanes<W>> Vertex0() const { return Of(packet.aX, packet.aY, packet.aZ); }
    LaneVector<Lanes<W>> From(int e) const {
        return Of(packet.fromX[e], packet.fromY[e], packet.fromZ[e]);
    }
    LaneVector<Lanes<W>> Along(int e) const {
        return Of(packet.alongX[e], packet.alongY[e], packet.alongZ[e]);
    }
    LaneVector<Lanes<W>> Of(const float* x, const float* y, const float* z) const {
        return {Field(x), Field(y), Field(z)};
    }
    // The field's lanes, addressed as the packet's address with the lanes'
    // offset, plus the field's: so each load is one register and a constant,
    // where the field's address first would take a register of its own for
    // each of the two dozen fields.
    typename Lanes<W>::Float Field(const float* field) const {
        const char* base = reinterpret_cast<const char*>(&packet);
        const char* lanes = base + first * sizeof(float);
        return Load<W>(
            reinterpret_cast<const float*>(lanes + (reinterpret_cast<const char*>(field) - base)));
    }
};

template <int W>
using PacketDistances = typename Lanes<W>::Float[PACKET_LANES / W];

// The test up to its distance, for W triangles: each lane's distance where
// it faces the ray at 0 <= t <= window, NO_CANDIDATE elsewhere; candidates
// gets a bit per candidate, bit i for the packet's lane i.
template <int W>
inline typename Lanes<W>::Float CandidateDistances(const PacketTriangles<W>& triangles,
                                                   const LaneRay<Lanes<W>>& ray, float window,
                                                   uint32_t& candidates) {
    const typename Lanes<W>::Float denom = FacingCosine(triangles, ray.direction);
    const typename Lanes<W>::Float t = PlaneDistance(triangles, ray.origin, denom);
    const typename Lanes<W>::Mask candidate = Faces(denom) && t >= 0.0f && t <= window;
    candidates |= LaneBits(candidate) << triangles.first;
    return Select(candidate, t, NO_CANDIDATE);
}

// Lane by lane the least of groups t[0 .. N), by halves.
template <int W, int N>
LANE_INLINE typename Lanes<W>::Float LeastOfGroups(const typename Lanes<W>::Float* t) {
    if constexpr (N == 1) {
        return t[0];
    } else {
        return Min(LeastOfGroups<W, N / 2>(t), LeastOfGroups<W, N / 2>(t + N / 2));
    }
}

// The packet's lane with the nearest candidate left, of equal distances the
// lowest, or -1 when none is left; left has a bit for each.
template <int W>
inline int NearestLane(const PacketDistances<W>& t, uint32_t left) {
    if (left == 0) return -1;
    if ((left & (left - 1)) == 0) return __builtin_ctz(left);
    constexpr int GROUPS = PACKET_LANES / W;
    const typename Lanes<W>::Float least = LeastOfGroups<W, GROUPS>(t);
    const typename Lanes<W>::Float nearest = LeastLane(least);
    if (!(Lane(nearest, 0) < NO_CANDIDATE)) return -1;
    uint32_t equal = 0;
    for (int g = 0; g < GROUPS; ++g) equal |= LaneBits(t[g] == nearest) << (W * g);
    return __builtin_ctz(equal);
}

// The candidates of one packet, nearest first.
//
// t holds the packet's distances, W lanes to a group, NO_CANDIDATE in every
// lane that is not a candidate, and left a bit for each candidate not yet
// ruled out. The nearest candidate left (of equal distances the lowest slot)
// decides which group is edge-tested next: the whole group at once, since
// the two triangles of a face lie side by side at almost the same distance
// and the second is the likely hit when the first misses. Those outside
// their edges drop out and the nearest left is taken again; once it lies in
// a group already tested it is inside, so it is offered and the search ends,
// because every candidate left is farther, or as near in a later slot, and
// would lose to it. A lone candidate left is the nearest without a search.
// The one offered may still lose to the best hit so far, which can be nearer
// than the window the distances were taken at; every candidate left would
// lose too. An infinite t is never accepted (it is not below any best), so
// it ends the search too.
template <int W>
inline void OfferNearestInside(PacketDistances<W>& t, uint32_t left, const TrianglePacket& packet,
                               const ObjectList& list, int32_t listIndex,
                               const LaneRay<Lanes<W>>& ray, Nearest& nearest) {
    uint32_t tested = 0;  // a bit per group
    for (int lane = NearestLane<W>(t, left); lane >= 0; lane = NearestLane<W>(t, left)) {
        const int group = lane / W;
        if ((tested >> group & 1) != 0) {
            // The lane's own distance: the least found by Min is equal to it
            // but may be the other zero.
            const int32_t slot = packet.slot[lane];
            Offer(nearest, Lane(t[group], lane % W), Rank(listIndex, slot), list.primitives[slot]);
            return;
        }
        tested |= 1u << group;
        const PacketTriangles<W> triangles = {packet, W * group};
        const typename Lanes<W>::Mask inside =
            InsideEdges(triangles, PointAlong(ray, t[group]), t[group] < NO_CANDIDATE);
        t[group] = Select(inside, t[group], NO_CANDIDATE);
        constexpr uint32_t GROUP_BITS = ~0u >> (32 - W);
        left = (left & ~(GROUP_BITS << W * group)) | LaneBits(inside) << W * group;
    }
}

// A packet in one register, all its triangles edge-tested at once: then no
// order among groups is to be chosen, and the nearest candidate inside (the
// lowest slot among equal distances) is the packet's hit. Mostly one
// triangle contains its point. The lane's own distance is offered: the
// least found by Min is equal to it but may be the other zero.
template <int W>
inline void OfferPacketAtOnce(const TrianglePacket& packet, const ObjectList& list,
                              int32_t listIndex, const LaneRay<Lanes<W>>& ray, float window,
                              Nearest& nearest) {
    static_assert(W == PACKET_LANES);
    const PacketTriangles<W> triangles = {packet, 0};
    const typename Lanes<W>::Float denom = FacingCosine(triangles, ray.direction);
    const typename Lanes<W>::Float t = PlaneDistance(triangles, ray.origin, denom);
    const typename Lanes<W>::Mask candidate = Faces(denom) && t >= 0.0f && t <= window;
    if (!Any(candidate)) return;
    const typename Lanes<W>::Mask inside = InsideEdges(triangles, PointAlong(ray, t), candidate);
    uint32_t winners = LaneBits(inside);
    if (winners == 0) return;
    if ((winners & (winners - 1)) != 0) {
        const typename Lanes<W>::Float within = Select(inside, t, NO_CANDIDATE);
        winners = LaneBits(inside && within == LeastLane(within));
    }
    const int lane = __builtin_ctz(winners);
    const int32_t slot = packet.slot[lane];
    Offer(nearest, Lane(t, lane), Rank(listIndex, slot), list.primitives[slot]);
}

// A packet in several registers, its candidates' groups edge-tested nearest
// first; groups past the packet's count hold no triangle and are not looked
// at.
template <int W>
inline void OfferPacketNearestFirst(const TrianglePacket& packet, const ObjectList& list,
                                    int32_t listIndex, const LaneRay<Lanes<W>>& ray, float window,
                                    Nearest& nearest) {
    constexpr int GROUPS = PACKET_LANES / W;
    PacketDistances<W> t;
    uint32_t candidates = 0;
    for (int g = 0; g < GROUPS; ++g) {
        if (g == 0 || W * g < packet.count) {
            t[g] = CandidateDistances<W>({packet, W * g}, ray, window, candidates);
        } else {
            t[g] = NO_CANDIDATE;
        }
    }
    if (candidates != 0)
        OfferNearestInside<W>(t, candidates, packet, list, listIndex, ray, nearest);
}

// One list's triangles, a packet at a time.
template <int W>
inline void OfferTriangles(const ObjectList& list, int32_t index, const LaneRay<Lanes<W>>& ray,
                           float window, Nearest& nearest) {
    for (const TrianglePacket& packet : list.packed.packets) {
        if constexpr (W == PACKET_LANES) {
            OfferPacketAtOnce<W>(packet, list, index, ray, window, nearest);
        } else {
            OfferPacketNearestFirst<W>(packet, list, index, ray, window, nearest);
        }
    }
}

// The spheres of one list, one by one; each is cheap, and most rays miss it
// at the first test.
inline void OfferSpheres(const ObjectList& list, int32_t listIndex, const Vector4& origin,
                         const Vector4& direction, Nearest& nearest) {
    for (const int32_t slot : list.packed.sphereSlots) {
        const Sphere& sphere = *static_cast<const Sphere*>(list.primitives[slot]);
        const float t = SphereDistance(Broadcast<Lanes<1>>(sphere.centre), sphere.radiusSquared,
                                       Broadcast<Lanes<1>>(origin, direction));
        Offer(nearest, t, Rank(listIndex, slot), &sphere);
    }
}

// The lone spheres of the first two lists, side by side in lanes 0 and 1
// (2 and 3 repeat them). Nothing is offered before them, so a hit must be
// below best; of equal distances the first list's sphere is kept.
inline void OfferSpherePair(const ObjectList* const* lists, const LaneRay<Lanes<4>>& ray,
                            Nearest& nearest) {
    const Sphere* spheres[2] = {lists[0]->packed.loneSphere, lists[1]->packed.loneSphere};
    const Vector4& a = spheres[0]->centre;
    const Vector4& b = spheres[1]->centre;
    const float x[4] = {a.x, b.x, a.x, b.x}, y[4] = {a.y, b.y, a.y, b.y},
                z[4] = {a.z, b.z, a.z, b.z};
    const float radiusSquared[4] = {spheres[0]->radiusSquared, spheres[1]->radiusSquared,
                                    spheres[0]->radiusSquared, spheres[1]->radiusSquared};
    const LaneVector<Lanes<4>> centres = {Load<4>(x), Load<4>(y), Load<4>(z)};
    const Lanes<4>::Float t = SphereDistance(centres, Load<4>(radiusSquared), ray);
    const uint32_t lanes = LaneBits(t >= 0.0f && t < nearest.t) & 3;
    if (lanes == 0) return;
    const int lane = lanes == 2 || (lanes == 3 && Lane(t, 1) < Lane(t, 0)) ? 1 : 0;
    nearest = {Lane(t, lane), Rank(lane, lists[lane]->packed.sphereSlots[0]), spheres[lane]};
}

// Whether the list's triangles need testing at all.
inline bool MayMeetTriangles(const PackedList& packed, const Vector4& o, const Vector4& d,
                             float best) {
    if (packed.packets.empty()) return false;
    return !packed.bounds.usable || SegmentMayMeetBox(packed.bounds, o, d, best);
}

// The whole query over the lists, the triangles W at a time.
template <int W>
inline float NearestHitLists(const ObjectList* const* lists, int32_t listCount, float maxDistance,
                             HitRecord& record, const Vector4& origin, const Vector4& direction) {
    Nearest nearest = {maxDistance, -1, nullptr};
    const LaneRay<Lanes<W>> wide = Broadcast<Lanes<W>>(origin, direction);
    int32_t start = 0;
    if (listCount >= 2 && lists[0]->packed.loneSphere != nullptr &&
        lists[1]->packed.loneSphere != nullptr) {
        OfferSpherePair(lists, Broadcast<Lanes<4>>(origin, direction), nearest);
        start = 2;
    }
    // The triangles' candidates are taken at t <= window, the best hit before
    // any triangle was tested: every later best is at or below it, so no
    // winner is missed, and no packet's distances wait for the packet before
    // it. Offer keeps a packet's hit only where it beats the best so far.
    const float window = nearest.t;
    for (int32_t index = start; index < listCount; ++index) {
        const ObjectList& list = *lists[index];
        OfferSpheres(list, index, origin, direction, nearest);
        if (!MayMeetTriangles(list.packed, origin, direction, window)) continue;
        OfferTriangles<W>(list, index, wide, window, nearest);
    }
    if (nearest.primitive == nullptr) return maxDistance;

    // The winner's outputs from its distance, computed as its reference test
    // computes them.
    const Primitive* p = nearest.primitive;
    const float t = nearest.t;
    record.point = origin + t * direction;
    record.normal = p->type == SPHERE ? SphereNormal(*static_cast<const Sphere*>(p), record.point)
                                      : static_cast<const Triangle*>(p)->normal;
    record.primitive = p;
    return t;
}

}  // namespace
