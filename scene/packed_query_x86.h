#pragma once

// What the SIMD queries share: the search over the lists, the spheres, the
// box skip and the nearest-first edge tests. Each packed_query_*.cpp includes
// it and supplies its own triangle step, and each is compiled for its own
// instructions, so everything here has internal linkage: a function compiled
// once for AVX2 must never be the copy an SSE2 caller links to.
//
// The lane operations mirror IntersectTriangle step by step: the same
// products and sums in the same order, so each lane rounds exactly as the
// scalar test does. Plain mul and add only, never a fused multiply-add
// (-ffp-contract=off, and no FMA intrinsic), and a true IEEE division. Every
// comparison is an ordered one, false for NaN, as the scalar comparisons are.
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

#include <immintrin.h>

#include "scene/list_bounds_sse2.h"
#include "scene/object_list.h"
#include "scene/packed_list.h"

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

// The ray, one value broadcast over four lanes.
struct RayLanes4 {
    __m128 ox, oy, oz, dx, dy, dz;
};

inline RayLanes4 BroadcastRay(const Vector4& o, const Vector4& d) {
    return {_mm_set1_ps(o.x), _mm_set1_ps(o.y), _mm_set1_ps(o.z),
            _mm_set1_ps(d.x), _mm_set1_ps(d.y), _mm_set1_ps(d.z)};
}

inline __m128 Dot4(__m128 ax, __m128 ay, __m128 az, __m128 bx, __m128 by, __m128 bz) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, bx), _mm_mul_ps(ay, by)), _mm_mul_ps(az, bz));
}

// The edge tests of IntersectTriangle for lanes first .. first + 3 of a
// packet, each at its own distance t: all ones in every lane whose point
// o + t d lies outside an edge, each lane exactly the reference's
// Dot3(Cross3(Q - P, hit - P), normal) > 0 for its three edges. Lanes that
// are not candidates (t infinite) give what they give; nobody looks.
inline __m128 OutsideEdges(const TrianglePacket& p, int first, const RayLanes4& r, __m128 t) {
    const __m128 hitX = _mm_add_ps(r.ox, _mm_mul_ps(t, r.dx));
    const __m128 hitY = _mm_add_ps(r.oy, _mm_mul_ps(t, r.dy));
    const __m128 hitZ = _mm_add_ps(r.oz, _mm_mul_ps(t, r.dz));
    const __m128 nx = _mm_load_ps(p.normalX + first);
    const __m128 ny = _mm_load_ps(p.normalY + first);
    const __m128 nz = _mm_load_ps(p.normalZ + first);
    __m128 outside = _mm_setzero_ps();
    for (int e = 0; e < 3; ++e) {
        const __m128 toX = _mm_sub_ps(hitX, _mm_load_ps(p.fromX[e] + first));
        const __m128 toY = _mm_sub_ps(hitY, _mm_load_ps(p.fromY[e] + first));
        const __m128 toZ = _mm_sub_ps(hitZ, _mm_load_ps(p.fromZ[e] + first));
        const __m128 ax = _mm_load_ps(p.alongX[e] + first);
        const __m128 ay = _mm_load_ps(p.alongY[e] + first);
        const __m128 az = _mm_load_ps(p.alongZ[e] + first);
        const __m128 cx = _mm_sub_ps(_mm_mul_ps(ay, toZ), _mm_mul_ps(az, toY));
        const __m128 cy = _mm_sub_ps(_mm_mul_ps(az, toX), _mm_mul_ps(ax, toZ));
        const __m128 cz = _mm_sub_ps(_mm_mul_ps(ax, toY), _mm_mul_ps(ay, toX));
        outside = _mm_or_ps(outside, _mm_cmpgt_ps(Dot4(cx, cy, cz, nx, ny, nz), _mm_setzero_ps()));
    }
    return outside;
}

// The least of sixteen lanes, in every lane of the result.
inline __m128 Least(const __m128* t) {
    __m128 least = _mm_min_ps(_mm_min_ps(t[0], t[1]), _mm_min_ps(t[2], t[3]));
    least = _mm_min_ps(least, _mm_shuffle_ps(least, least, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_min_ps(least, _mm_shuffle_ps(least, least, _MM_SHUFFLE(2, 3, 0, 1)));
}

// A bit per lane of the sixteen equal to value.
inline int EqualLanes(const __m128* t, __m128 value) {
    const __m128i low = _mm_packs_epi32(_mm_castps_si128(_mm_cmpeq_ps(t[0], value)),
                                        _mm_castps_si128(_mm_cmpeq_ps(t[1], value)));
    const __m128i high = _mm_packs_epi32(_mm_castps_si128(_mm_cmpeq_ps(t[2], value)),
                                         _mm_castps_si128(_mm_cmpeq_ps(t[3], value)));
    return _mm_movemask_epi8(_mm_packs_epi16(low, high));
}

// The candidates of one packet, nearest first.
//
// t holds the packet's sixteen distances in four vectors of four, NO_CANDIDATE
// in every lane that is not a candidate. The nearest candidate left (of equal
// distances the lowest slot) decides which four are edge-tested next: all
// four at once, since the two triangles of a face lie side by side at almost
// the same distance and the second is the likely hit when the first misses.
// Those outside their edges drop out and the nearest left is taken again;
// once it lies in a group already tested it is inside, so it is offered and
// the search ends, because every candidate left is farther, or as near in a
// later slot, and would lose to it. (Choosing again even when the first one
// turned out inside costs a few instructions and spares a branch that goes
// either way half the time.) The one offered may still lose to the best hit
// so far, which can be nearer than the window the distances were taken at;
// every candidate left would lose too. An infinite t is never accepted (it
// is not below any best), so it ends the search too.
inline void EdgeTestNearestFirst(__m128* t, const TrianglePacket& packet, const ObjectList& list,
                                 int32_t listIndex, const RayLanes4& r, Nearest& nearest) {
    static_assert(PACKET_LANES == 16, "four SSE2 vectors of distances");
    // The distances as they are, for the winner's exact value: the least
    // found by min is equal to it but may be the other zero.
    alignas(16) float stored[PACKET_LANES];
    for (int k = 0; k < 4; ++k) _mm_store_ps(stored + 4 * k, t[k]);
    int tested = 0;  // a bit per group of four
    for (;;) {
        const __m128 least = Least(t);
        if (!(_mm_cvtss_f32(least) < NO_CANDIDATE)) return;
        const int lane = __builtin_ctz(static_cast<unsigned>(EqualLanes(t, least)));
        const int group = lane / 4;
        // A group already tested holds only candidates inside their edges.
        if ((tested >> group & 1) == 0) {
            tested |= 1 << group;
            const __m128 outside =
                OutsideEdges(packet, 4 * group, r, _mm_load_ps(stored + 4 * group));
            // Max with 0 keeps a candidate as it is (never below 0, and -0
            // stays -0 as the second operand); with NO_CANDIDATE it drops out.
            t[group] = _mm_max_ps(_mm_and_ps(outside, _mm_set1_ps(NO_CANDIDATE)), t[group]);
            continue;
        }
        const int32_t slot = packet.slot[lane];
        Offer(nearest, stored[lane], Rank(listIndex, slot), list.primitives[slot]);
        return;
    }
}

// One list's triangles, a packet at a time: Path::Distances takes the
// distances of a packet's candidates at t <= window (NO_CANDIDATE elsewhere)
// into four vectors and says whether there is any, and the edge tests follow.
template <class Path>
inline void TrianglesNearestFirst(const ObjectList& list, int32_t index, const RayLanes4& r,
                                  const typename Path::Ray& wide, float window, Nearest& nearest) {
    for (const TrianglePacket& packet : list.packed.packets) {
        __m128 t[4];
        if (Path::Distances(packet, wide, window, t))
            EdgeTestNearestFirst(t, packet, list, index, r, nearest);
    }
}

// The spheres of one list, one by one; each is cheap, and most rays miss it
// at the first test.
inline void OfferSpheres(const ObjectList& list, int32_t listIndex, const Vector4& o,
                         const Vector4& d, Nearest& nearest) {
    for (const int32_t slot : list.packed.sphereSlots) {
        const Primitive* sphere = list.primitives[slot];
        Offer(nearest, SphereDistance(*static_cast<const Sphere*>(sphere), o, d),
              Rank(listIndex, slot), sphere);
    }
}

// The lone spheres of the first two lists, in lanes 0 and 1, each lane
// exactly SphereDistance: the same products and sums in its order, the
// square root correctly rounded as std::sqrt is. Where disc < 0 the root is
// NaN and so are both distances, which no comparison accepts, as the
// reference's MISS_DISTANCE is not; where the near root is not at or after
// the origin the far root is taken, and below 0 it fails the acceptance as
// MISS_DISTANCE would. Nothing is offered before them, so a hit must be
// below best; of equal distances the first list's sphere is kept.
inline void OfferSpherePair(const ObjectList* const* lists, const Vector4& o, const Vector4& d,
                            Nearest& nearest) {
    const Sphere* spheres[2] = {lists[0]->packed.loneSphere, lists[1]->packed.loneSphere};
    // Lane i of x, y and z from the two centres (lanes 2 and 3 are not looked at).
    const __m128 c0 = _mm_loadu_ps(&spheres[0]->centre.x);
    const __m128 c1 = _mm_loadu_ps(&spheres[1]->centre.x);
    const __m128 xy = _mm_unpacklo_ps(c0, c1);
    const __m128 tx = _mm_sub_ps(_mm_set1_ps(o.x), xy);
    const __m128 ty = _mm_sub_ps(_mm_set1_ps(o.y), _mm_movehl_ps(xy, xy));
    const __m128 tz = _mm_sub_ps(_mm_set1_ps(o.z), _mm_unpackhi_ps(c0, c1));
    const __m128 radiusSquared = _mm_unpacklo_ps(_mm_set_ss(spheres[0]->radiusSquared),
                                                 _mm_set_ss(spheres[1]->radiusSquared));
    const __m128 b = Dot4(tx, ty, tz, _mm_set1_ps(d.x), _mm_set1_ps(d.y), _mm_set1_ps(d.z));
    const __m128 disc =
        _mm_add_ps(_mm_sub_ps(_mm_mul_ps(b, b), Dot4(tx, ty, tz, tx, ty, tz)), radiusSquared);
    const __m128 s = _mm_sqrt_ps(disc);
    const __m128 tNear = _mm_sub_ps(_mm_xor_ps(b, _mm_set1_ps(-0.0f)), s);
    const __m128 tFar = _mm_sub_ps(s, b);
    const __m128 nearAhead = _mm_cmpge_ps(tNear, _mm_setzero_ps());
    const __m128 t = _mm_or_ps(_mm_and_ps(nearAhead, tNear), _mm_andnot_ps(nearAhead, tFar));
    const int lanes = _mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(t, _mm_setzero_ps()),
                                                 _mm_cmplt_ps(t, _mm_set1_ps(nearest.t)))) &
                      3;
    if (lanes == 0) return;
    alignas(16) float distances[4];
    _mm_store_ps(distances, t);
    const int lane = lanes == 2 || (lanes == 3 && distances[1] < distances[0]) ? 1 : 0;
    nearest = {distances[lane], Rank(lane, lists[lane]->packed.sphereSlots[0]), spheres[lane]};
}

// Whether the list's triangles need testing at all.
inline bool MayMeetTriangles(const PackedList& packed, const Vector4& o, const Vector4& d,
                             float best) {
    if (packed.packets.empty()) return false;
    return !packed.bounds.usable || SegmentMayMeetBox(packed.bounds, o, d, best);
}

// The whole query over the lists, with Path's triangle step:
// Path::Broadcast(o, d) gives the ray as Path's triangle step takes it, and
// Path::Triangles(list, index, r, wide, window, nearest) offers the list's
// triangles at t <= window.
template <class Path>
inline float NearestHitLists(const ObjectList* const* lists, int32_t listCount, float maxDistance,
                             HitRecord& record, const Vector4& origin, const Vector4& direction) {
    Nearest nearest = {maxDistance, -1, nullptr};
    const RayLanes4 r = BroadcastRay(origin, direction);
    const typename Path::Ray wide = Path::Broadcast(origin, direction);
    int32_t start = 0;
    if (listCount >= 2 && lists[0]->packed.loneSphere != nullptr &&
        lists[1]->packed.loneSphere != nullptr) {
        OfferSpherePair(lists, origin, direction, nearest);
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
        Path::Triangles(list, index, r, wide, window, nearest);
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
