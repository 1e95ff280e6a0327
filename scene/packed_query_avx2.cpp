// The packed query on AVX2: the distances of eight triangles at once, the
// edge tests four at a time as on SSE2. This file alone is compiled for AVX2
// (without FMA).

#include "scene/list_bounds_sse2.h"
#include "scene/object_list.h"
#include "scene/packed_list.h"
#include "scene/packed_query.h"

// Only what follows is compiled for AVX2: the shared headers above keep
// the baseline instructions, so no inline function of theirs that this file
// emits can stand in, at link time, for the one an SSE2 caller needs.
#pragma GCC push_options
#pragma GCC target("avx2")
#include "scene/packed_query_x86.h"

namespace {

// The AVX2 steps handed as a template argument to the shared query code.
struct Avx2 {
    struct Ray {
        __m256 ox, oy, oz, dx, dy, dz;
    };
    static Ray Broadcast(const Vector4& o, const Vector4& d) {
        return {_mm256_set1_ps(o.x), _mm256_set1_ps(o.y), _mm256_set1_ps(o.z),
                _mm256_set1_ps(d.x), _mm256_set1_ps(d.y), _mm256_set1_ps(d.z)};
    }

    // Adds x and y first, then z. Float addition is not associative, so another order could change
    // the last bits of the result.
    static __m256 Dot8(__m256 ax, __m256 ay, __m256 az, __m256 bx, __m256 by, __m256 bz) {
        return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(ax, bx), _mm256_mul_ps(ay, by)),
                             _mm256_mul_ps(az, bz));
    }

    // The same steps as the SSE2 test up to its distance, for lanes first ..
    // first + 7.
    static __m256 Candidates(const TrianglePacket& p, int first, const Ray& r, __m256 window,
                             int& candidates) {
        // These loads need 32-byte alignment, which the packet's 64-byte alignment gives for a
        // first of 0 or 8.
        const __m256 nx = _mm256_load_ps(p.normalX + first);
        const __m256 ny = _mm256_load_ps(p.normalY + first);
        const __m256 nz = _mm256_load_ps(p.normalZ + first);
        const __m256 denom = Dot8(nx, ny, nz, r.dx, r.dy, r.dz);
        const __m256 num = Dot8(_mm256_sub_ps(_mm256_load_ps(p.aX + first), r.ox),
                                _mm256_sub_ps(_mm256_load_ps(p.aY + first), r.oy),
                                _mm256_sub_ps(_mm256_load_ps(p.aZ + first), r.oz), nx, ny, nz);
        // Divides in every lane, even where denom is 0; the facing comparison below then rejects
        // those lanes.
        const __m256 dist = _mm256_div_ps(num, denom);
        // The ordered comparisons are false for NaN. With denom -0.5 and num -2 the distance is 4,
        // a candidate for a window of 10.
        __m256 candidate = _mm256_cmp_ps(denom, _mm256_set1_ps(-0.00001f), _CMP_LT_OQ);
        candidate = _mm256_and_ps(candidate, _mm256_cmp_ps(dist, _mm256_setzero_ps(), _CMP_GE_OQ));
        // A distance equal to the window stays in, so ties are not settled here.
        candidate = _mm256_and_ps(candidate, _mm256_cmp_ps(dist, window, _CMP_LE_OQ));
        // Both halves set the same low eight bits, so the mask tells only whether there is a
        // candidate, not which lane.
        candidates |= _mm256_movemask_ps(candidate);
        return _mm256_blendv_ps(_mm256_set1_ps(NO_CANDIDATE), dist, candidate);
    }

    // Fills t[0] to t[3] with sixteen distances in lane order, and returns whether any lane is a
    // candidate.
    static bool Distances(const TrianglePacket& p, const Ray& r, float window, __m128* t) {
        const __m256 limit = _mm256_set1_ps(window);
        int candidates = 0;
        for (int half = 0; half < 2; ++half) {
            // With a count of 5 only the first half is computed; its lanes 5 to 7 have zero
            // normals and fail the facing test.
            if (8 * half < p.count) {
                const __m256 lanes = Candidates(p, 8 * half, r, limit, candidates);
                t[2 * half] = _mm256_castps256_ps128(lanes);
                t[2 * half + 1] = _mm256_extractf128_ps(lanes, 1);
            } else {
                // Filled all the same, so that all four registers of t hold defined values.
                t[2 * half] = t[2 * half + 1] = _mm_set1_ps(NO_CANDIDATE);
            }
        }
        return candidates != 0;
    }

    static void Triangles(const ObjectList& list, int32_t index, const RayLanes4& r,
                          const Ray& wide, float window, Nearest& nearest) {
        TrianglesNearestFirst<Avx2>(list, index, r, wide, window, nearest);
    }
};

}  // namespace

float NearestHitPackedAvx2(const ObjectList* const* lists, int32_t listCount, float maxDistance,
                           HitRecord& record, const Vector4& origin, const Vector4& direction) {
    return NearestHitLists<Avx2>(lists, listCount, maxDistance, record, origin, direction);
}

#pragma GCC pop_options
