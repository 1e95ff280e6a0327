// The packed query on SSE2, which every x86-64 has: four lanes at a time.

#include "scene/packed_query.h"
#include "scene/packed_query_x86.h"

namespace {

struct Sse2 {
    using Ray = RayLanes4;
    static Ray Broadcast(const Vector4& o, const Vector4& d) { return BroadcastRay(o, d); }

    // The test up to its distance, for lanes first .. first + 3: each lane's
    // distance where it faces the ray (denom < -0.00001) at 0 <= t <= window, and
    // NO_CANDIDATE elsewhere; candidates gets a bit per candidate.
    static __m128 Candidates(const TrianglePacket& p, int first, const RayLanes4& r, __m128 window,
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
        candidate = _mm_and_ps(candidate, _mm_cmple_ps(dist, window));
        candidates |= _mm_movemask_ps(candidate);
        return _mm_or_ps(_mm_and_ps(candidate, dist),
                         _mm_andnot_ps(candidate, _mm_set1_ps(NO_CANDIDATE)));
    }

    // Groups of four past the packet's count hold no triangle and are skipped.
    static bool Distances(const TrianglePacket& p, const Ray& r, float window, __m128* t) {
        const __m128 limit = _mm_set1_ps(window);
        int candidates = 0;
        for (int group = 0; group < 4; ++group) {
            t[group] = 4 * group < p.count ? Candidates(p, 4 * group, r, limit, candidates)
                                           : _mm_set1_ps(NO_CANDIDATE);
        }
        return candidates != 0;
    }

    static void Triangles(const ObjectList& list, int32_t index, const RayLanes4& r,
                          const Ray& wide, float window, Nearest& nearest) {
        TrianglesNearestFirst<Sse2>(list, index, r, wide, window, nearest);
    }
};

}  // namespace

float NearestHitPackedSse2(const ObjectList* const* lists, int32_t listCount, float maxDistance,
                           HitRecord& record, const Vector4& origin, const Vector4& direction) {
    return NearestHitLists<Sse2>(lists, listCount, maxDistance, record, origin, direction);
}
