#include "scene/packed_list.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

#include "scene/object_list.h"

// The lane operations mirror IntersectTriangle step by step: the same
// products and sums in the same order, so each lane rounds exactly as the
// scalar test does. Plain mul and add only, never a fused multiply-add (the
// AVX2 functions are compiled for AVX2 alone, without FMA), and a true IEEE
// division. Every comparison is an ordered one, false for NaN, as the scalar
// comparisons are.
//
// A query takes the lists in search order, in each the spheres first, then
// the triangles; when each of the first two lists is one sphere alone, the
// two spheres are tested side by side before the rest. A list whose box the
// ray cannot reach before the best hit so far is passed over. Otherwise, a
// chunk of packets at a time, the query finds the distance of every triangle
// (the facing gate and t = ((A - o) . n) / denom) and keeps those at
// 0 <= t <= best as candidates; then it takes the candidates nearest first, the
// lower slot first among equal distances, edge-testing the four lanes of the
// nearest one's group together when it is the first of its group to come up,
// and the first one that contains its point is the chunk's hit: every
// candidate after it is farther, or as near in a later slot, and would lose
// to it. The whole query is one function, compiled once for SSE2 and once for
// AVX2, so that the ray, the best hit and the distances are not handed from
// call to call through memory. It writes nothing but its own locals and the
// caller's record, so any number of threads may ask the same lists at once.

namespace {

constexpr int32_t CHUNK_PACKETS = 2;  // packets whose candidates are ordered together
constexpr int CHUNK_LANES = CHUNK_PACKETS * PACKET_LANES;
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
// offered kind by kind (the spheres before the triangles) and chunk by
// chunk, so of equal distances the lower rank is kept explicitly, which is
// what the reference's in-order scan keeps.
inline void Offer(Nearest& nearest, float t, int64_t rank, const Primitive* primitive) {
    if (t >= 0.0f && (t < nearest.t || (t == nearest.t && rank < nearest.rank)))
        nearest = {t, rank, primitive};
}

// Skipping a list by its box.
//
// Lists of triangles within this distance of the origin, asked by rays that
// start within it and go no farther than twice it, keep every rounding of
// the triangle test (and of the box test) below a tenth of a unit, so a
// margin of a unit and a 256th of the list's size is ample. The sine bound
// keeps out slivers, whose edge tests round far worse.
constexpr float BOX_COORDINATE_LIMIT = 65536.0f;
constexpr float BOX_DIRECTION_LIMIT = 2.0f;
constexpr double BOX_SMALLEST_SINE = 0.1;  // of any corner angle

// Whether the segment o + s d, 0 <= s <= best, may come near the box; false
// only when it certainly stays outside. Separating axes of a segment and a
// box: the box's three axes, and the crosses of the segment with them.
inline bool SegmentMayMeetBox(const ListBounds& box, const Vector4& o, const Vector4& d,
                              float best) {
    // x, y, z of a Vector4 with 0 in the fourth lane.
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    const __m128 origin = _mm_and_ps(_mm_loadu_ps(&o.x), xyz);
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 centre = _mm_load_ps(box.centre);
    const __m128 size = _mm_load_ps(box.halfSize);
    // From inside the box there is nothing to decide.
    const __m128 fromCentre = _mm_sub_ps(origin, centre);
    if (_mm_movemask_ps(_mm_cmple_ps(_mm_andnot_ps(signBit, fromCentre), size)) == 0xF) return true;
    // Outside the range the margin was made for (and for NaN) nothing is
    // skipped. The rest is computed whatever the range, and the outcomes are
    // combined without a branch: one branch on the answer is far easier to
    // predict than one per stage.
    const __m128 direction = _mm_and_ps(_mm_loadu_ps(&d.x), xyz);
    const int inRange = _mm_movemask_ps(_mm_and_ps(
        _mm_cmple_ps(_mm_andnot_ps(signBit, origin), _mm_set1_ps(BOX_COORDINATE_LIMIT)),
        _mm_cmple_ps(_mm_andnot_ps(signBit, direction), _mm_set1_ps(BOX_DIRECTION_LIMIT))));
    const bool usable = (inRange == 0xF) & (best >= 0.0f) & (best <= 2.0f * BOX_COORDINATE_LIMIT);

    // Separated along an axis of the box, or along a cross of the segment
    // with one.
    const __m128 halfSegment = _mm_mul_ps(direction, _mm_set1_ps(0.5f * best));
    const __m128 middle = _mm_add_ps(fromCentre, halfSegment);
    const __m128 reach = _mm_andnot_ps(signBit, halfSegment);
    const __m128 alongAxes = _mm_cmpgt_ps(_mm_andnot_ps(signBit, middle), _mm_add_ps(size, reach));
    // Lanes (y, z, x) and (z, x, y) of a vector, for the crosses.
    const auto yzx = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 2, 1)); };
    const auto zxy = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 0, 2)); };
    const __m128 cross = _mm_sub_ps(_mm_mul_ps(yzx(middle), zxy(halfSegment)),
                                    _mm_mul_ps(zxy(middle), yzx(halfSegment)));
    const __m128 extent =
        _mm_add_ps(_mm_mul_ps(yzx(size), zxy(reach)), _mm_mul_ps(zxy(size), yzx(reach)));
    const __m128 alongCrosses = _mm_cmpgt_ps(_mm_andnot_ps(signBit, cross), extent);
    const bool separated = _mm_movemask_ps(_mm_or_ps(alongAxes, alongCrosses)) != 0;
    return !usable | !separated;
}

// Smallest sine of a corner angle of triangle a, b, c, in double precision.
double SmallestCornerSine(const Vector4& a, const Vector4& b, const Vector4& c) {
    const Vector4* corners[3][3] = {{&a, &b, &c}, {&b, &c, &a}, {&c, &a, &b}};
    double smallest = 1.0;
    for (const auto& corner : corners) {
        const Vector4 &p = *corner[0], &q = *corner[1], &r = *corner[2];
        const double u[3] = {double{q.x} - p.x, double{q.y} - p.y, double{q.z} - p.z};
        const double v[3] = {double{r.x} - p.x, double{r.y} - p.y, double{r.z} - p.z};
        const double cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                 u[0] * v[1] - u[1] * v[0]};
        const double lengths = std::sqrt((u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) *
                                         (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
        const double area =
            std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
        smallest = std::min(smallest, lengths > 0.0 ? area / lengths : 0.0);
    }
    return smallest;
}

// The box of the triangles that can be hit at all (a zero normal never is),
// or none when one of them is a sliver or lies far out.
ListBounds BoundsOf(const Primitive* const* primitives, int32_t length) {
    float low[3] = {BOX_COORDINATE_LIMIT, BOX_COORDINATE_LIMIT, BOX_COORDINATE_LIMIT};
    float high[3] = {-BOX_COORDINATE_LIMIT, -BOX_COORDINATE_LIMIT, -BOX_COORDINATE_LIMIT};
    bool any = false;
    for (int32_t i = 0; i < length; ++i) {
        const Primitive* p = primitives[i];
        if (p == nullptr || p->type != TRIANGLE) continue;
        const Triangle& tri = *static_cast<const Triangle*>(p);
        if (tri.normal.x == 0.0f && tri.normal.y == 0.0f && tri.normal.z == 0.0f) continue;
        if (!(SmallestCornerSine(tri.vertex0, tri.vertex1, tri.vertex2) >= BOX_SMALLEST_SINE))
            return {};
        for (const Vector4* v : {&tri.vertex0, &tri.vertex1, &tri.vertex2}) {
            const float xyz[3] = {v->x, v->y, v->z};
            for (int axis = 0; axis < 3; ++axis) {
                if (!(std::fabs(xyz[axis]) <= BOX_COORDINATE_LIMIT)) return {};
                low[axis] = std::min(low[axis], xyz[axis]);
                high[axis] = std::max(high[axis], xyz[axis]);
            }
        }
        any = true;
    }
    if (!any) return {};
    float size = 0.0f, far = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        size = std::max(size, high[axis] - low[axis]);
        far = std::max({far, std::fabs(low[axis]), std::fabs(high[axis])});
    }
    const float margin = 1.0f + (size + far) / 256.0f;
    ListBounds bounds;
    bounds.usable = true;
    for (int axis = 0; axis < 3; ++axis) {
        bounds.centre[axis] = 0.5f * (low[axis] + high[axis]);
        bounds.halfSize[axis] = 0.5f * (high[axis] - low[axis]) + margin;
    }
    return bounds;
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

// The candidates of one chunk, nearest first.
//
// t holds CHUNK_LANES distances in four vectors of four, NO_CANDIDATE in
// every lane that is not a candidate; lane k of packet j of the chunk is
// entry 8 j + k, so entries follow slot order. The nearest candidate left
// (of equal distances the lowest slot) decides which four are edge-tested
// next: all four at once, since the two triangles of a face lie side by side
// at almost the same distance and the second is the likely hit when the
// first misses. Those outside their edges drop out and the nearest left is
// taken again; once it lies in a group already tested it is inside, so it is
// offered and the search ends, because every candidate left is farther, or
// as near in a later slot, and would lose to it. (Choosing again even when
// the first one turned out inside costs a few instructions and spares a
// branch that goes either way half the time.) Every
// candidate is at t <= best, best being what it was when the chunk's
// distances were taken, and nothing changes it before the search ends. An
// infinite t is never accepted (it is not below any best), so it ends the
// search too. SSE2 serves both paths here.
inline void EdgeTestNearestFirst(__m128* t, const TrianglePacket* packets, const ObjectList& list,
                                 int32_t listIndex, const RayLanes4& r, Nearest& nearest) {
    static_assert(CHUNK_LANES == 16, "four SSE2 vectors of distances");
    // The distances as they are, for the winner's exact value: the least
    // found by min is equal to it but may be the other zero.
    alignas(16) float stored[CHUNK_LANES];
    for (int k = 0; k < 4; ++k) _mm_store_ps(stored + 4 * k, t[k]);
    int tested = 0;  // a bit per group of four
    for (;;) {
        const __m128 least = Least(t);
        if (!(_mm_cvtss_f32(least) < NO_CANDIDATE)) return;
        const int lane = __builtin_ctz(static_cast<unsigned>(EqualLanes(t, least)));
        const int group = lane / 4;
        const TrianglePacket& packet = packets[lane / PACKET_LANES];
        // A group already tested holds only candidates inside their edges.
        if ((tested >> group & 1) == 0) {
            tested |= 1 << group;
            const __m128 outside =
                OutsideEdges(packet, lane % PACKET_LANES & ~3, r, _mm_load_ps(stored + 4 * group));
            // Max with 0 keeps a candidate as it is (never below 0, and -0
            // stays -0 as the second operand); with NO_CANDIDATE it drops out.
            t[group] = _mm_max_ps(_mm_and_ps(outside, _mm_set1_ps(NO_CANDIDATE)), t[group]);
            continue;
        }
        const int32_t slot = packet.slot[lane % PACKET_LANES];
        Offer(nearest, stored[lane], Rank(listIndex, slot), list.primitives[slot]);
        return;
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

// SSE2: four lanes.

// The test up to its distance, for lanes first .. first + 3: each lane's
// distance where it faces the ray (denom < -0.00001) at 0 <= t <= best, and
// NO_CANDIDATE elsewhere; candidates gets a bit per candidate.
inline __m128 CandidatesSse2(const TrianglePacket& p, int first, const RayLanes4& r, __m128 best,
                             int& candidates) {
    const __m128 nx = _mm_load_ps(p.normalX + first);
    const __m128 ny = _mm_load_ps(p.normalY + first);
    const __m128 nz = _mm_load_ps(p.normalZ + first);
    const __m128 denom = Dot4(nx, ny, nz, r.dx, r.dy, r.dz);
    const __m128 num = Dot4(_mm_sub_ps(_mm_load_ps(p.aX + first), r.ox),
                            _mm_sub_ps(_mm_load_ps(p.aY + first), r.oy),
                            _mm_sub_ps(_mm_load_ps(p.aZ + first), r.oz), nx, ny, nz);
    const __m128 dist = _mm_div_ps(num, denom);
    __m128 candidate = _mm_cmplt_ps(denom, _mm_set1_ps(-0.00001f));
    candidate = _mm_and_ps(candidate, _mm_cmpge_ps(dist, _mm_setzero_ps()));
    candidate = _mm_and_ps(candidate, _mm_cmple_ps(dist, best));
    candidates |= _mm_movemask_ps(candidate);
    return _mm_or_ps(_mm_and_ps(candidate, dist),
                     _mm_andnot_ps(candidate, _mm_set1_ps(NO_CANDIDATE)));
}

// One list's triangles, a chunk of packets at a time.
inline void TrianglesSse2(const ObjectList& list, int32_t index, const RayLanes4& r,
                          Nearest& nearest) {
    const TrianglePacket* const end = list.packed.packets.data() + list.packed.packets.size();
    int32_t inChunk;  // two packets, or the last one alone
    for (const TrianglePacket* chunk = list.packed.packets.data(); chunk < end; chunk += inChunk) {
        inChunk = chunk + 1 < end ? CHUNK_PACKETS : 1;
        const __m128 best = _mm_set1_ps(nearest.t);
        __m128 t[4];
        int candidates = 0;
        for (int j = 0; j < CHUNK_PACKETS; ++j) {
            for (int lane = 0; lane < PACKET_LANES; lane += 4) {
                __m128& lanes = t[j * 2 + lane / 4];
                if (j < inChunk && lane < chunk[j].count) {
                    lanes = CandidatesSse2(chunk[j], lane, r, best, candidates);
                } else {
                    lanes = _mm_set1_ps(NO_CANDIDATE);
                }
            }
        }
        if (candidates != 0) EdgeTestNearestFirst(t, chunk, list, index, r, nearest);
    }
}

// AVX2: eight lanes, the same steps as the SSE2 functions above.

struct RayLanes8 {
    __m256 ox, oy, oz, dx, dy, dz;
};

__attribute__((target("avx2"))) inline __m256 Dot8(__m256 ax, __m256 ay, __m256 az, __m256 bx,
                                                   __m256 by, __m256 bz) {
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(ax, bx), _mm256_mul_ps(ay, by)),
                         _mm256_mul_ps(az, bz));
}

__attribute__((target("avx2"))) inline __m256 CandidatesAvx2(const TrianglePacket& p,
                                                             const RayLanes8& r, __m256 best,
                                                             int& candidates) {
    const __m256 nx = _mm256_load_ps(p.normalX);
    const __m256 ny = _mm256_load_ps(p.normalY);
    const __m256 nz = _mm256_load_ps(p.normalZ);
    const __m256 denom = Dot8(nx, ny, nz, r.dx, r.dy, r.dz);
    const __m256 num =
        Dot8(_mm256_sub_ps(_mm256_load_ps(p.aX), r.ox), _mm256_sub_ps(_mm256_load_ps(p.aY), r.oy),
             _mm256_sub_ps(_mm256_load_ps(p.aZ), r.oz), nx, ny, nz);
    const __m256 dist = _mm256_div_ps(num, denom);
    __m256 candidate = _mm256_cmp_ps(denom, _mm256_set1_ps(-0.00001f), _CMP_LT_OQ);
    candidate = _mm256_and_ps(candidate, _mm256_cmp_ps(dist, _mm256_setzero_ps(), _CMP_GE_OQ));
    candidate = _mm256_and_ps(candidate, _mm256_cmp_ps(dist, best, _CMP_LE_OQ));
    candidates |= _mm256_movemask_ps(candidate);
    return _mm256_blendv_ps(_mm256_set1_ps(NO_CANDIDATE), dist, candidate);
}

__attribute__((target("avx2"))) inline void TrianglesAvx2(const ObjectList& list, int32_t index,
                                                          const Vector4& o, const Vector4& d,
                                                          const RayLanes4& r4, Nearest& nearest) {
    const RayLanes8 r = {_mm256_broadcast_ss(&o.x), _mm256_broadcast_ss(&o.y),
                         _mm256_broadcast_ss(&o.z), _mm256_broadcast_ss(&d.x),
                         _mm256_broadcast_ss(&d.y), _mm256_broadcast_ss(&d.z)};
    const TrianglePacket* const end = list.packed.packets.data() + list.packed.packets.size();
    int32_t inChunk;  // two packets, or the last one alone
    for (const TrianglePacket* chunk = list.packed.packets.data(); chunk < end; chunk += inChunk) {
        inChunk = chunk + 1 < end ? CHUNK_PACKETS : 1;
        const __m256 best = _mm256_set1_ps(nearest.t);
        __m128 t[4];
        int candidates = 0;
        for (int j = 0; j < CHUNK_PACKETS; ++j) {
            if (j < inChunk) {
                const __m256 lanes = CandidatesAvx2(chunk[j], r, best, candidates);
                t[2 * j] = _mm256_castps256_ps128(lanes);
                t[2 * j + 1] = _mm256_extractf128_ps(lanes, 1);
            } else {
                t[2 * j] = t[2 * j + 1] = _mm_set1_ps(NO_CANDIDATE);
            }
        }
        if (candidates != 0) EdgeTestNearestFirst(t, chunk, list, index, r4, nearest);
    }
}

// The same for a list asked from the SSE2 query, kept apart so that the SSE2
// query is compiled for SSE2 alone.
__attribute__((target("avx2"), noinline)) void TrianglesAvx2Apart(const ObjectList& list,
                                                                  int32_t index, const Vector4& o,
                                                                  const Vector4& d,
                                                                  const RayLanes4& r,
                                                                  Nearest& nearest) {
    TrianglesAvx2(list, index, o, d, r, nearest);
}

// The whole query, written once and compiled twice: for lists that all take
// AVX2, in one function built for AVX2 (its SSE2 steps then take the
// three-operand forms, and no step is a call); otherwise for SSE2, each
// list's triangles on the instructions its simdPath names.
template <SimdPath PATH>
__attribute__((always_inline)) inline float NearestHitLists(const ObjectList* const* lists,
                                                            int32_t listCount, float maxDistance,
                                                            HitRecord& record,
                                                            const Vector4& origin,
                                                            const Vector4& direction) {
    Nearest nearest = {maxDistance, -1, nullptr};
    const RayLanes4 r = BroadcastRay(origin, direction);
    int32_t start = 0;
    if (listCount >= 2 && lists[0]->packed.loneSphere != nullptr &&
        lists[1]->packed.loneSphere != nullptr) {
        OfferSpherePair(lists, origin, direction, nearest);
        start = 2;
    }
    for (int32_t index = start; index < listCount; ++index) {
        const ObjectList& list = *lists[index];
        OfferSpheres(list, index, origin, direction, nearest);
        if (!MayMeetTriangles(list.packed, origin, direction, nearest.t)) continue;
        if constexpr (PATH == SIMD_AVX2) {
            TrianglesAvx2(list, index, origin, direction, r, nearest);
        } else if (list.packed.simdPath == SIMD_AVX2) {
            TrianglesAvx2Apart(list, index, origin, direction, r, nearest);
        } else {
            TrianglesSse2(list, index, r, nearest);
        }
    }
    if (nearest.primitive == nullptr) return maxDistance;

    // The winner's outputs from its distance, computed as its reference test
    // computes them.
    const Primitive* p = nearest.primitive;
    const float t = nearest.t;
    record.point = {origin.x + t * direction.x, origin.y + t * direction.y,
                    origin.z + t * direction.z, origin.w + t * direction.w};
    record.normal = p->type == SPHERE ? SphereNormal(*static_cast<const Sphere*>(p), record.point)
                                      : static_cast<const Triangle*>(p)->normal;
    record.primitive = p;
    return t;
}

__attribute__((noinline)) float NearestHitListsSse2(const ObjectList* const* lists,
                                                    int32_t listCount, float maxDistance,
                                                    HitRecord& record, const Vector4& origin,
                                                    const Vector4& direction) {
    return NearestHitLists<SIMD_SSE2>(lists, listCount, maxDistance, record, origin, direction);
}

__attribute__((target("avx2"))) float NearestHitListsAvx2(const ObjectList* const* lists,
                                                          int32_t listCount, float maxDistance,
                                                          HitRecord& record, const Vector4& origin,
                                                          const Vector4& direction) {
    return NearestHitLists<SIMD_AVX2>(lists, listCount, maxDistance, record, origin, direction);
}

}  // namespace

SimdPath BestSimdPath() {
    return __builtin_cpu_supports("avx2") ? SIMD_AVX2 : SIMD_SSE2;
}

void PackList(PackedList& packed, const Primitive* const* primitives, int32_t length) {
    packed = PackedList{};
    for (int32_t i = 0; i < length; ++i) {
        const Primitive* p = primitives[i];
        if (p == nullptr) continue;
        if (p->type == SPHERE) packed.sphereSlots.push_back(i);
        if (p->type != TRIANGLE) continue;
        if (packed.packets.empty() || packed.packets.back().count == PACKET_LANES)
            packed.packets.push_back(TrianglePacket{});
        TrianglePacket& packet = packed.packets.back();
        const int lane = packet.count++;
        const Triangle& tri = *static_cast<const Triangle*>(p);
        packet.normalX[lane] = tri.normal.x;
        packet.normalY[lane] = tri.normal.y;
        packet.normalZ[lane] = tri.normal.z;
        packet.aX[lane] = tri.vertex0.x;
        packet.aY[lane] = tri.vertex0.y;
        packet.aZ[lane] = tri.vertex0.z;
        const Vector4* from[3] = {&tri.vertex0, &tri.vertex1, &tri.vertex2};
        const Vector4* to[3] = {&tri.vertex1, &tri.vertex2, &tri.vertex0};
        for (int e = 0; e < 3; ++e) {
            packet.alongX[e][lane] = to[e]->x - from[e]->x;
            packet.alongY[e][lane] = to[e]->y - from[e]->y;
            packet.alongZ[e][lane] = to[e]->z - from[e]->z;
            packet.fromX[e][lane] = from[e]->x;
            packet.fromY[e][lane] = from[e]->y;
            packet.fromZ[e][lane] = from[e]->z;
        }
        packet.slot[lane] = i;
    }
    if (packed.sphereSlots.size() == 1 && packed.packets.empty())
        packed.loneSphere = static_cast<const Sphere*>(primitives[packed.sphereSlots[0]]);
    packed.bounds = BoundsOf(primitives, length);
    packed.simdPath = BestSimdPath();
}

float NearestHitPacked(const ObjectList* const* lists, int32_t listCount, float maxDistance,
                       HitRecord& record, const Vector4& origin, const Vector4& direction) {
    for (int32_t index = 0; index < listCount; ++index) {
        if (lists[index]->packed.simdPath != SIMD_AVX2)
            return NearestHitListsSse2(lists, listCount, maxDistance, record, origin, direction);
    }
    return NearestHitListsAvx2(lists, listCount, maxDistance, record, origin, direction);
}
