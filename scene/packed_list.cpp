#include "scene/packed_list.h"

#include <immintrin.h>

#include "scene/object_list.h"

// The lane operations mirror IntersectTriangle step by step: the same
// products and sums in the same order, so each lane rounds exactly as the
// scalar test does. Plain mul and add only, never a fused multiply-add (the
// AVX2 functions are compiled for AVX2 alone, without FMA), and a true IEEE
// division. Every comparison is an ordered one, false for NaN, as the scalar
// comparisons are.
//
// A query first finds the distance of every triangle of every list it asks
// (the facing gate and t = ((A - o) . n) / denom); then it runs the edge
// tests unit by unit, nearest candidate first, and skips every unit whose
// nearest candidate lies beyond the best hit found so far. A unit is the
// lanes one instruction covers: half a packet for SSE2, a whole one for AVX2.
// The query writes nothing but its own locals and the caller's record, so
// any number of threads may ask the same lists at once.

namespace {

constexpr int CHUNK_UNITS = 16;  // units sifted together
constexpr float NO_CANDIDATE = __builtin_inff();

// The best hit so far. rank orders equal distances as the one-by-one
// queries would: list first, then slot. -1 while there is none.
struct Nearest {
    float t;
    int64_t rank;
    const Primitive* primitive;
};

inline int64_t Rank(int32_t list, int32_t slot) { return (int64_t{list} << 32) | slot; }

// The reference's acceptance, t >= 0 and t < best. Hits are offered in no
// particular order (spheres apart from triangles, units nearest first), so
// of equal distances the lower rank is kept explicitly, which is what the
// reference's in-order scan keeps.
inline void Offer(Nearest& nearest, float t, int64_t rank, const Primitive* primitive) {
    if (t >= 0.0f && (t < nearest.t || (t == nearest.t && rank < nearest.rank))) nearest = {t, rank, primitive};
}

struct Unit {
    const TrianglePacket* packet;
    int32_t first;  // its first lane in the packet
    int32_t list;
};

// The units whose edge tests are still to be decided, with every lane's
// distance from the first half of the test.
template <int LANES>
struct Chunk {
    alignas(32) float t[CHUNK_UNITS][LANES];
    float nearestCandidate[CHUNK_UNITS];  // NO_CANDIDATE once none is left
    int candidates[CHUNK_UNITS];          // a bit per lane
    Unit unit[CHUNK_UNITS];
};

// The unit whose nearest candidate is nearest, or -1 when no unit has one
// that could still be accepted. An infinite distance never is (it is not
// below any best), so NO_CANDIDATE ends the search even when best is itself
// infinite.
inline int NextUnit(const float* nearestCandidate, int units, float best) {
    int next = 0;
    for (int u = 1; u < units; ++u) next = nearestCandidate[u] < nearestCandidate[next] ? u : next;
    const float t = nearestCandidate[next];
    return t <= best && t < NO_CANDIDATE ? next : -1;
}

// Offers each lane of inside, which passed every step of the test.
inline void OfferLanes(Nearest& nearest, int inside, const float* t, const Unit& unit,
                       const ObjectList* const* lists) {
    for (; inside != 0; inside &= inside - 1) {
        const int lane = __builtin_ctz(static_cast<unsigned>(inside));
        const int32_t slot = unit.packet->slot[unit.first + lane];
        Offer(nearest, t[lane], Rank(unit.list, slot), lists[unit.list]->primitives[slot]);
    }
}

// SSE2: four lanes.

// The ray, one value broadcast over all lanes.
struct RayLanes4 {
    __m128 ox, oy, oz, dx, dy, dz;
};

inline __m128 Dot4(__m128 ax, __m128 ay, __m128 az, __m128 bx, __m128 by, __m128 bz) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, bx), _mm_mul_ps(ay, by)), _mm_mul_ps(az, bz));
}

inline float Min4(__m128 v) {
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(v);
}

// The test up to its distance, for lanes first .. first + 3: stores the
// distances in t and the nearest candidate's in nearestCandidate; returns a
// bit per lane that faces the ray (denom < -0.00001) at 0 <= t <= best.
int CandidatesSse2(const TrianglePacket& p, int first, const RayLanes4& r, float best, float* t,
                   float& nearestCandidate) {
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
    _mm_store_ps(t, dist);
    nearestCandidate = Min4(_mm_or_ps(_mm_and_ps(candidate, dist),
                                      _mm_andnot_ps(candidate, _mm_set1_ps(NO_CANDIDATE))));
    return _mm_movemask_ps(candidate);
}

// Dot3(Cross3(q - p, hit - p), n) > 0: the hit lies outside the edge p -> q.
inline __m128 OutsideEdge4(__m128 ex, __m128 ey, __m128 ez, __m128 tx, __m128 ty, __m128 tz,
                           __m128 nx, __m128 ny, __m128 nz) {
    const __m128 cx = _mm_sub_ps(_mm_mul_ps(ey, tz), _mm_mul_ps(ez, ty));
    const __m128 cy = _mm_sub_ps(_mm_mul_ps(ez, tx), _mm_mul_ps(ex, tz));
    const __m128 cz = _mm_sub_ps(_mm_mul_ps(ex, ty), _mm_mul_ps(ey, tx));
    return _mm_cmpgt_ps(Dot4(cx, cy, cz, nx, ny, nz), _mm_setzero_ps());
}

// The rest of the test: a bit per lane whose hit point o + t d lies on the
// inner side of the edges A -> B, B -> C and C -> A (on an edge counts).
int InsideSse2(const TrianglePacket& p, int first, const RayLanes4& r, const float* t) {
    const __m128 dist = _mm_load_ps(t);
    const __m128 px = _mm_add_ps(r.ox, _mm_mul_ps(dist, r.dx));
    const __m128 py = _mm_add_ps(r.oy, _mm_mul_ps(dist, r.dy));
    const __m128 pz = _mm_add_ps(r.oz, _mm_mul_ps(dist, r.dz));
    const __m128 nx = _mm_load_ps(p.normalX + first);
    const __m128 ny = _mm_load_ps(p.normalY + first);
    const __m128 nz = _mm_load_ps(p.normalZ + first);
    __m128 outside = OutsideEdge4(
        _mm_load_ps(p.abX + first), _mm_load_ps(p.abY + first), _mm_load_ps(p.abZ + first),
        _mm_sub_ps(px, _mm_load_ps(p.aX + first)), _mm_sub_ps(py, _mm_load_ps(p.aY + first)),
        _mm_sub_ps(pz, _mm_load_ps(p.aZ + first)), nx, ny, nz);
    outside = _mm_or_ps(outside, OutsideEdge4(
        _mm_load_ps(p.bcX + first), _mm_load_ps(p.bcY + first), _mm_load_ps(p.bcZ + first),
        _mm_sub_ps(px, _mm_load_ps(p.bX + first)), _mm_sub_ps(py, _mm_load_ps(p.bY + first)),
        _mm_sub_ps(pz, _mm_load_ps(p.bZ + first)), nx, ny, nz));
    outside = _mm_or_ps(outside, OutsideEdge4(
        _mm_load_ps(p.caX + first), _mm_load_ps(p.caY + first), _mm_load_ps(p.caZ + first),
        _mm_sub_ps(px, _mm_load_ps(p.cX + first)), _mm_sub_ps(py, _mm_load_ps(p.cY + first)),
        _mm_sub_ps(pz, _mm_load_ps(p.cZ + first)), nx, ny, nz));
    return _mm_movemask_ps(outside) ^ 0xF;
}

// Edge-tests the chunk's units nearest candidate first, until no candidate
// left could beat the best hit; leaves the chunk empty.
void SiftSse2(Chunk<4>& chunk, int& units, const RayLanes4& r, const ObjectList* const* lists,
              Nearest& nearest) {
    for (int u; (u = NextUnit(chunk.nearestCandidate, units, nearest.t)) >= 0;) {
        const Unit& unit = chunk.unit[u];
        const int inside = InsideSse2(*unit.packet, unit.first, r, chunk.t[u]) & chunk.candidates[u];
        OfferLanes(nearest, inside, chunk.t[u], unit, lists);
        chunk.nearestCandidate[u] = NO_CANDIDATE;
    }
    units = 0;
}

void NearestTriangleSse2(const ObjectList* const* lists, int32_t listCount, const Vector4& o,
                         const Vector4& d, Nearest& nearest) {
    const RayLanes4 r = {_mm_set1_ps(o.x), _mm_set1_ps(o.y), _mm_set1_ps(o.z),
                         _mm_set1_ps(d.x), _mm_set1_ps(d.y), _mm_set1_ps(d.z)};
    Chunk<4> chunk;
    int units = 0;
    for (int32_t list = 0; list < listCount; ++list) {
        for (const TrianglePacket& p : lists[list]->packed.packets) {
            for (int first = 0; first < p.count; first += 4) {
                chunk.unit[units] = {&p, first, list};
                chunk.candidates[units] =
                    CandidatesSse2(p, first, r, nearest.t, chunk.t[units], chunk.nearestCandidate[units]);
                if (++units == CHUNK_UNITS) SiftSse2(chunk, units, r, lists, nearest);
            }
        }
    }
    if (units > 0) SiftSse2(chunk, units, r, lists, nearest);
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

__attribute__((target("avx2"))) inline float Min8(__m256 v) {
    return Min4(_mm_min_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1)));
}

__attribute__((target("avx2"))) int CandidatesAvx2(const TrianglePacket& p, const RayLanes8& r,
                                                    float best, float* t, float& nearestCandidate) {
    const __m256 nx = _mm256_load_ps(p.normalX);
    const __m256 ny = _mm256_load_ps(p.normalY);
    const __m256 nz = _mm256_load_ps(p.normalZ);
    const __m256 denom = Dot8(nx, ny, nz, r.dx, r.dy, r.dz);
    const __m256 num = Dot8(_mm256_sub_ps(_mm256_load_ps(p.aX), r.ox),
                            _mm256_sub_ps(_mm256_load_ps(p.aY), r.oy),
                            _mm256_sub_ps(_mm256_load_ps(p.aZ), r.oz), nx, ny, nz);
    const __m256 dist = _mm256_div_ps(num, denom);
    __m256 candidate = _mm256_cmp_ps(denom, _mm256_set1_ps(-0.00001f), _CMP_LT_OQ);
    candidate = _mm256_and_ps(candidate, _mm256_cmp_ps(dist, _mm256_setzero_ps(), _CMP_GE_OQ));
    candidate = _mm256_and_ps(candidate, _mm256_cmp_ps(dist, _mm256_set1_ps(best), _CMP_LE_OQ));
    _mm256_store_ps(t, dist);
    nearestCandidate = Min8(_mm256_blendv_ps(_mm256_set1_ps(NO_CANDIDATE), dist, candidate));
    return _mm256_movemask_ps(candidate);
}

__attribute__((target("avx2"))) inline __m256 OutsideEdge8(__m256 ex, __m256 ey, __m256 ez,
                                                            __m256 tx, __m256 ty, __m256 tz,
                                                            __m256 nx, __m256 ny, __m256 nz) {
    const __m256 cx = _mm256_sub_ps(_mm256_mul_ps(ey, tz), _mm256_mul_ps(ez, ty));
    const __m256 cy = _mm256_sub_ps(_mm256_mul_ps(ez, tx), _mm256_mul_ps(ex, tz));
    const __m256 cz = _mm256_sub_ps(_mm256_mul_ps(ex, ty), _mm256_mul_ps(ey, tx));
    return _mm256_cmp_ps(Dot8(cx, cy, cz, nx, ny, nz), _mm256_setzero_ps(), _CMP_GT_OQ);
}

__attribute__((target("avx2"))) int InsideAvx2(const TrianglePacket& p, const RayLanes8& r,
                                                const float* t) {
    const __m256 dist = _mm256_load_ps(t);
    const __m256 px = _mm256_add_ps(r.ox, _mm256_mul_ps(dist, r.dx));
    const __m256 py = _mm256_add_ps(r.oy, _mm256_mul_ps(dist, r.dy));
    const __m256 pz = _mm256_add_ps(r.oz, _mm256_mul_ps(dist, r.dz));
    const __m256 nx = _mm256_load_ps(p.normalX);
    const __m256 ny = _mm256_load_ps(p.normalY);
    const __m256 nz = _mm256_load_ps(p.normalZ);
    __m256 outside = OutsideEdge8(_mm256_load_ps(p.abX), _mm256_load_ps(p.abY), _mm256_load_ps(p.abZ),
                                  _mm256_sub_ps(px, _mm256_load_ps(p.aX)),
                                  _mm256_sub_ps(py, _mm256_load_ps(p.aY)),
                                  _mm256_sub_ps(pz, _mm256_load_ps(p.aZ)), nx, ny, nz);
    outside = _mm256_or_ps(outside, OutsideEdge8(_mm256_load_ps(p.bcX), _mm256_load_ps(p.bcY),
                                                 _mm256_load_ps(p.bcZ),
                                                 _mm256_sub_ps(px, _mm256_load_ps(p.bX)),
                                                 _mm256_sub_ps(py, _mm256_load_ps(p.bY)),
                                                 _mm256_sub_ps(pz, _mm256_load_ps(p.bZ)), nx, ny, nz));
    outside = _mm256_or_ps(outside, OutsideEdge8(_mm256_load_ps(p.caX), _mm256_load_ps(p.caY),
                                                 _mm256_load_ps(p.caZ),
                                                 _mm256_sub_ps(px, _mm256_load_ps(p.cX)),
                                                 _mm256_sub_ps(py, _mm256_load_ps(p.cY)),
                                                 _mm256_sub_ps(pz, _mm256_load_ps(p.cZ)), nx, ny, nz));
    return _mm256_movemask_ps(outside) ^ 0xFF;
}

__attribute__((target("avx2"))) void SiftAvx2(Chunk<8>& chunk, int& units, const RayLanes8& r,
                                              const ObjectList* const* lists, Nearest& nearest) {
    for (int u; (u = NextUnit(chunk.nearestCandidate, units, nearest.t)) >= 0;) {
        const Unit& unit = chunk.unit[u];
        const int inside = InsideAvx2(*unit.packet, r, chunk.t[u]) & chunk.candidates[u];
        OfferLanes(nearest, inside, chunk.t[u], unit, lists);
        chunk.nearestCandidate[u] = NO_CANDIDATE;
    }
    units = 0;
}

__attribute__((target("avx2"))) void NearestTriangleAvx2(const ObjectList* const* lists,
                                                         int32_t listCount, const Vector4& o,
                                                         const Vector4& d, Nearest& nearest) {
    const RayLanes8 r = {_mm256_set1_ps(o.x), _mm256_set1_ps(o.y), _mm256_set1_ps(o.z),
                         _mm256_set1_ps(d.x), _mm256_set1_ps(d.y), _mm256_set1_ps(d.z)};
    Chunk<8> chunk;
    int units = 0;
    for (int32_t list = 0; list < listCount; ++list) {
        for (const TrianglePacket& p : lists[list]->packed.packets) {
            chunk.unit[units] = {&p, 0, list};
            chunk.candidates[units] = CandidatesAvx2(p, r, nearest.t, chunk.t[units], chunk.nearestCandidate[units]);
            if (++units == CHUNK_UNITS) SiftAvx2(chunk, units, r, lists, nearest);
        }
    }
    if (units > 0) SiftAvx2(chunk, units, r, lists, nearest);
}

}  // namespace

SimdPath BestSimdPath() { return __builtin_cpu_supports("avx2") ? SIMD_AVX2 : SIMD_SSE2; }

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
        const Vector4 &a = tri.vertex0, &b = tri.vertex1, &c = tri.vertex2;
        packet.normalX[lane] = tri.normal.x;
        packet.normalY[lane] = tri.normal.y;
        packet.normalZ[lane] = tri.normal.z;
        packet.aX[lane] = a.x, packet.aY[lane] = a.y, packet.aZ[lane] = a.z;
        packet.bX[lane] = b.x, packet.bY[lane] = b.y, packet.bZ[lane] = b.z;
        packet.cX[lane] = c.x, packet.cY[lane] = c.y, packet.cZ[lane] = c.z;
        packet.abX[lane] = b.x - a.x, packet.abY[lane] = b.y - a.y, packet.abZ[lane] = b.z - a.z;
        packet.bcX[lane] = c.x - b.x, packet.bcY[lane] = c.y - b.y, packet.bcZ[lane] = c.z - b.z;
        packet.caX[lane] = a.x - c.x, packet.caY[lane] = a.y - c.y, packet.caZ[lane] = a.z - c.z;
        packet.slot[lane] = i;
    }
    packed.simdPath = BestSimdPath();
}

float NearestHitPacked(const ObjectList* const* lists, int32_t listCount, float maxDistance,
                       HitRecord& record, const Vector4& origin, const Vector4& direction) {
    Nearest nearest = {maxDistance, -1, nullptr};
    bool triangles = false, avx2 = true;
    for (int32_t list = 0; list < listCount; ++list) {
        const PackedList& packed = lists[list]->packed;
        for (const int32_t slot : packed.sphereSlots) {
            const Primitive* sphere = lists[list]->primitives[slot];
            Offer(nearest, SphereDistance(*static_cast<const Sphere*>(sphere), origin, direction),
                  Rank(list, slot), sphere);
        }
        triangles |= !packed.packets.empty();
        avx2 &= packed.simdPath == SIMD_AVX2;
    }
    if (triangles) {
        if (avx2) {
            NearestTriangleAvx2(lists, listCount, origin, direction, nearest);
        } else {
            NearestTriangleSse2(lists, listCount, origin, direction, nearest);
        }
    }
    if (nearest.primitive == nullptr) return maxDistance;

    // The winner's outputs, computed as its reference test computes them.
    const Primitive* p = nearest.primitive;
    const float t = nearest.t;
    if (p->type == SPHERE) {
        IntersectSphere(*static_cast<const Sphere*>(p), origin, direction, record.normal, record.point);
    } else {
        record.normal = static_cast<const Triangle*>(p)->normal;
        record.point = {origin.x + t * direction.x, origin.y + t * direction.y,
                        origin.z + t * direction.z, origin.w + t * direction.w};
    }
    record.primitive = p;
    return t;
}
