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
// the triangles. A list whose box the ray cannot reach before the best hit so
// far is passed over. Otherwise, a chunk of packets at a time, the query
// finds the distance of every triangle (the facing gate and
// t = ((A - o) . n) / denom) and keeps those at 0 <= t <= best as
// candidates; then it edge-tests the candidates nearest first, the lower slot
// first among equal distances, and the first one that contains its point is
// the chunk's hit: every candidate after it is farther, or as near in a later
// slot, and would lose to it. The query writes nothing but its own locals and
// the caller's record, so any number of threads may ask the same lists at
// once.

namespace {

constexpr int CHUNK_PACKETS = 2;  // packets whose candidates are ordered together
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
bool SegmentMayMeetBox(const ListBounds& box, const Vector4& o, const Vector4& d, float best) {
    // x, y, z of a Vector4 with 0 in the fourth lane.
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    const __m128 origin = _mm_and_ps(_mm_loadu_ps(&o.x), xyz);
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 centre = _mm_load_ps(box.centre);
    const __m128 size = _mm_load_ps(box.halfSize);
    // From inside the box there is nothing to decide.
    const __m128 fromCentre = _mm_sub_ps(origin, centre);
    if (_mm_movemask_ps(_mm_cmple_ps(_mm_andnot_ps(signBit, fromCentre), size)) == 0xF) return true;
    // Outside the range the margin was made for (and for NaN) nothing is skipped.
    const __m128 direction = _mm_and_ps(_mm_loadu_ps(&d.x), xyz);
    const int inRange = _mm_movemask_ps(_mm_and_ps(
        _mm_cmple_ps(_mm_andnot_ps(signBit, origin), _mm_set1_ps(BOX_COORDINATE_LIMIT)),
        _mm_cmple_ps(_mm_andnot_ps(signBit, direction), _mm_set1_ps(BOX_DIRECTION_LIMIT))));
    if (inRange != 0xF || !(best >= 0.0f && best <= 2.0f * BOX_COORDINATE_LIMIT)) return true;

    const __m128 halfSegment = _mm_mul_ps(direction, _mm_set1_ps(0.5f * best));
    const __m128 middle = _mm_add_ps(fromCentre, halfSegment);
    const __m128 reach = _mm_andnot_ps(signBit, halfSegment);
    if (_mm_movemask_ps(_mm_cmpgt_ps(_mm_andnot_ps(signBit, middle), _mm_add_ps(size, reach))) != 0)
        return false;
    // Lanes (y, z, x) and (z, x, y) of a vector, for the crosses.
    const auto yzx = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 2, 1)); };
    const auto zxy = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 0, 2)); };
    const __m128 cross = _mm_sub_ps(_mm_mul_ps(yzx(middle), zxy(halfSegment)),
                                    _mm_mul_ps(zxy(middle), yzx(halfSegment)));
    const __m128 extent =
        _mm_add_ps(_mm_mul_ps(yzx(size), zxy(reach)), _mm_mul_ps(zxy(size), yzx(reach)));
    return _mm_movemask_ps(_mm_cmpgt_ps(_mm_andnot_ps(signBit, cross), extent)) == 0;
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

// Whether the edge tests of IntersectTriangle find o + t d inside the
// triangle: its three edges at once, each lane exactly the reference's
// Dot3(Cross3(Q - P, hit - P), normal) > 0.
inline bool InsideEdges(const TriangleEdges& e, const Vector4& o, const Vector4& d, float t) {
    const __m128 hit =
        _mm_add_ps(_mm_loadu_ps(&o.x), _mm_mul_ps(_mm_set1_ps(t), _mm_loadu_ps(&d.x)));
    const __m128 toX =
        _mm_sub_ps(_mm_shuffle_ps(hit, hit, _MM_SHUFFLE(0, 0, 0, 0)), _mm_load_ps(e.fromX));
    const __m128 toY =
        _mm_sub_ps(_mm_shuffle_ps(hit, hit, _MM_SHUFFLE(1, 1, 1, 1)), _mm_load_ps(e.fromY));
    const __m128 toZ =
        _mm_sub_ps(_mm_shuffle_ps(hit, hit, _MM_SHUFFLE(2, 2, 2, 2)), _mm_load_ps(e.fromZ));
    const __m128 ax = _mm_load_ps(e.alongX), ay = _mm_load_ps(e.alongY), az = _mm_load_ps(e.alongZ);
    const __m128 cx = _mm_sub_ps(_mm_mul_ps(ay, toZ), _mm_mul_ps(az, toY));
    const __m128 cy = _mm_sub_ps(_mm_mul_ps(az, toX), _mm_mul_ps(ax, toZ));
    const __m128 cz = _mm_sub_ps(_mm_mul_ps(ax, toY), _mm_mul_ps(ay, toX));
    const __m128 dot = _mm_add_ps(
        _mm_add_ps(_mm_mul_ps(cx, _mm_load_ps(e.normalX)), _mm_mul_ps(cy, _mm_load_ps(e.normalY))),
        _mm_mul_ps(cz, _mm_load_ps(e.normalZ)));
    return _mm_movemask_ps(_mm_cmpgt_ps(dot, _mm_setzero_ps())) == 0;
}

// The candidates of one chunk, nearest first.
//
// t holds CHUNK_LANES distances, NO_CANDIDATE in every lane that is not a
// candidate; lane k of packet j of the chunk is entry 8 j + k, so entries
// follow slot order. Edge-tests the nearest candidate, then the next, until
// one contains its point (it is offered and the search ends) or none is left
// at t <= best. An infinite t is never accepted (it is not below any best),
// so it ends the search too. SSE2 serves both paths here: it is a handful of
// instructions per candidate.
inline void EdgeTestNearestFirst(float* t, const TrianglePacket* packets, const ObjectList& list,
                                 int32_t listIndex, const Vector4& o, const Vector4& d,
                                 Nearest& nearest) {
    static_assert(CHUNK_LANES == 16, "four SSE2 vectors of distances");
    for (;;) {
        const __m128 t0 = _mm_load_ps(t), t1 = _mm_load_ps(t + 4);
        const __m128 t2 = _mm_load_ps(t + 8), t3 = _mm_load_ps(t + 12);
        __m128 least = _mm_min_ps(_mm_min_ps(t0, t1), _mm_min_ps(t2, t3));
        least = _mm_min_ps(least, _mm_shuffle_ps(least, least, _MM_SHUFFLE(1, 0, 3, 2)));
        least = _mm_min_ps(least, _mm_shuffle_ps(least, least, _MM_SHUFFLE(2, 3, 0, 1)));
        const float smallest = _mm_cvtss_f32(least);
        if (!(smallest <= nearest.t && smallest < NO_CANDIDATE)) return;
        // Its lowest lane: the lowest slot at that distance. Its own t is the
        // distance, since -0 and +0 are equal here but not in the result.
        const int lanes = _mm_movemask_ps(_mm_cmpeq_ps(t0, least)) |
                          _mm_movemask_ps(_mm_cmpeq_ps(t1, least)) << 4 |
                          _mm_movemask_ps(_mm_cmpeq_ps(t2, least)) << 8 |
                          _mm_movemask_ps(_mm_cmpeq_ps(t3, least)) << 12;
        const int lane = __builtin_ctz(static_cast<unsigned>(lanes));
        const float distance = t[lane];
        const TrianglePacket& packet = packets[lane / PACKET_LANES];
        if (InsideEdges(packet.edges[lane % PACKET_LANES], o, d, distance)) {
            const int32_t slot = packet.slot[lane % PACKET_LANES];
            Offer(nearest, distance, Rank(listIndex, slot), list.primitives[slot]);
            return;
        }
        t[lane] = NO_CANDIDATE;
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

// Whether the list's triangles need testing at all.
inline bool MayMeetTriangles(const PackedList& packed, const Vector4& o, const Vector4& d,
                             float best) {
    if (packed.packets.empty()) return false;
    return !packed.bounds.usable || SegmentMayMeetBox(packed.bounds, o, d, best);
}

// SSE2: four lanes.

// The ray, one value broadcast over all lanes.
struct RayLanes4 {
    __m128 ox, oy, oz, dx, dy, dz;
};

inline __m128 Dot4(__m128 ax, __m128 ay, __m128 az, __m128 bx, __m128 by, __m128 bz) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, bx), _mm_mul_ps(ay, by)), _mm_mul_ps(az, bz));
}

// The test up to its distance, for lanes first .. first + 3: stores in t each
// lane's distance where it faces the ray (denom < -0.00001) at 0 <= t <=
// best, and NO_CANDIDATE elsewhere; returns a bit per candidate.
inline int CandidatesSse2(const TrianglePacket& p, int first, const RayLanes4& r, float best,
                          float* t) {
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
    candidate = _mm_and_ps(candidate, _mm_cmple_ps(dist, _mm_set1_ps(best)));
    _mm_store_ps(t, _mm_or_ps(_mm_and_ps(candidate, dist),
                              _mm_andnot_ps(candidate, _mm_set1_ps(NO_CANDIDATE))));
    return _mm_movemask_ps(candidate);
}

// One list's triangles, a chunk of packets at a time.
void TrianglesSse2(const ObjectList& list, int32_t index, const Vector4& o, const Vector4& d,
                   Nearest& nearest) {
    const RayLanes4 r = {_mm_set1_ps(o.x), _mm_set1_ps(o.y), _mm_set1_ps(o.z),
                         _mm_set1_ps(d.x), _mm_set1_ps(d.y), _mm_set1_ps(d.z)};
    const std::vector<TrianglePacket>& packets = list.packed.packets;
    for (size_t chunk = 0; chunk < packets.size(); chunk += CHUNK_PACKETS) {
        alignas(16) float t[CHUNK_LANES];
        int candidates = 0;
        for (size_t j = 0; j < CHUNK_PACKETS; ++j) {
            for (int first = 0; first < PACKET_LANES; first += 4) {
                float* lanes = t + j * PACKET_LANES + first;
                if (chunk + j < packets.size() && first < packets[chunk + j].count) {
                    candidates |= CandidatesSse2(packets[chunk + j], first, r, nearest.t, lanes);
                } else {
                    _mm_store_ps(lanes, _mm_set1_ps(NO_CANDIDATE));
                }
            }
        }
        if (candidates != 0) EdgeTestNearestFirst(t, &packets[chunk], list, index, o, d, nearest);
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

__attribute__((target("avx2"))) inline int CandidatesAvx2(const TrianglePacket& p,
                                                          const RayLanes8& r, float best,
                                                          float* t) {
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
    candidate = _mm256_and_ps(candidate, _mm256_cmp_ps(dist, _mm256_set1_ps(best), _CMP_LE_OQ));
    _mm256_store_ps(t, _mm256_blendv_ps(_mm256_set1_ps(NO_CANDIDATE), dist, candidate));
    return _mm256_movemask_ps(candidate);
}

__attribute__((target("avx2"))) void TrianglesAvx2(const ObjectList& list, int32_t index,
                                                   const Vector4& o, const Vector4& d,
                                                   Nearest& nearest) {
    const RayLanes8 r = {_mm256_set1_ps(o.x), _mm256_set1_ps(o.y), _mm256_set1_ps(o.z),
                         _mm256_set1_ps(d.x), _mm256_set1_ps(d.y), _mm256_set1_ps(d.z)};
    const std::vector<TrianglePacket>& packets = list.packed.packets;
    for (size_t chunk = 0; chunk < packets.size(); chunk += CHUNK_PACKETS) {
        alignas(32) float t[CHUNK_LANES];
        int candidates = 0;
        for (size_t j = 0; j < CHUNK_PACKETS; ++j) {
            if (chunk + j < packets.size()) {
                candidates |=
                    CandidatesAvx2(packets[chunk + j], r, nearest.t, t + j * PACKET_LANES);
            } else {
                _mm256_store_ps(t + j * PACKET_LANES, _mm256_set1_ps(NO_CANDIDATE));
            }
        }
        if (candidates != 0) EdgeTestNearestFirst(t, &packets[chunk], list, index, o, d, nearest);
    }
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
        TriangleEdges& edges = packet.edges[lane];
        const Vector4* from[3] = {&tri.vertex0, &tri.vertex1, &tri.vertex2};
        const Vector4* to[3] = {&tri.vertex1, &tri.vertex2, &tri.vertex0};
        for (int e = 0; e < 3; ++e) {
            edges.alongX[e] = to[e]->x - from[e]->x;
            edges.alongY[e] = to[e]->y - from[e]->y;
            edges.alongZ[e] = to[e]->z - from[e]->z;
            edges.fromX[e] = from[e]->x;
            edges.fromY[e] = from[e]->y;
            edges.fromZ[e] = from[e]->z;
            edges.normalX[e] = tri.normal.x;
            edges.normalY[e] = tri.normal.y;
            edges.normalZ[e] = tri.normal.z;
        }
        packet.slot[lane] = i;
    }
    packed.bounds = BoundsOf(primitives, length);
    packed.simdPath = BestSimdPath();
}

float NearestHitPacked(const ObjectList* const* lists, int32_t listCount, float maxDistance,
                       HitRecord& record, const Vector4& origin, const Vector4& direction) {
    Nearest nearest = {maxDistance, -1, nullptr};
    for (int32_t index = 0; index < listCount; ++index) {
        const ObjectList& list = *lists[index];
        OfferSpheres(list, index, origin, direction, nearest);
        if (!MayMeetTriangles(list.packed, origin, direction, nearest.t)) continue;
        if (list.packed.simdPath == SIMD_AVX2) {
            TrianglesAvx2(list, index, origin, direction, nearest);
        } else {
            TrianglesSse2(list, index, origin, direction, nearest);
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
