// The packed query on AVX-512F: a whole packet of sixteen triangles in one
// register, the edge tests of all sixteen included, so a packet takes no
// loop and no branch but the one on whether anything is inside. This file
// alone is compiled for AVX-512F.

// GCC 12's AVX-512 intrinsics pass an undefined register as the unused
// merge source and then warn that it may be uninitialised (fixed in GCC 13);
// the warning is silenced for the intrinsics' header alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include "scene/list_bounds_sse2.h"
#include "scene/object_list.h"
#include "scene/packed_list.h"
#include "scene/packed_query.h"

// Only what follows is compiled for AVX-512F: the shared headers above keep
// the baseline instructions, so no inline function of theirs that this file
// emits can stand in, at link time, for the one an SSE2 caller needs.
#pragma GCC push_options
#pragma GCC target("avx512f")
#include "scene/packed_query_x86.h"

namespace {

struct Avx512 {
    struct Ray {
        __m512 ox, oy, oz, dx, dy, dz;
    };
    static Ray Broadcast(const Vector4& o, const Vector4& d) {
        return {_mm512_set1_ps(o.x), _mm512_set1_ps(o.y), _mm512_set1_ps(o.z),
                _mm512_set1_ps(d.x), _mm512_set1_ps(d.y), _mm512_set1_ps(d.z)};
    }

    // The least of the sixteen lanes, in every lane: min with the lanes
    // swapped in halves, quarters, pairs and neighbours.
    static __m512 Least(__m512 v) {
        v = _mm512_min_ps(v, _mm512_shuffle_f32x4(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
        v = _mm512_min_ps(v, _mm512_shuffle_f32x4(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
        v = _mm512_min_ps(v, _mm512_permute_ps(v, _MM_SHUFFLE(1, 0, 3, 2)));
        return _mm512_min_ps(v, _mm512_permute_ps(v, _MM_SHUFFLE(2, 3, 0, 1)));
    }

    static __m512 Dot16(__m512 ax, __m512 ay, __m512 az, __m512 bx, __m512 by, __m512 bz) {
        return _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(ax, bx), _mm512_mul_ps(ay, by)),
                             _mm512_mul_ps(az, bz));
    }

    // IntersectTriangle on every lane: the facing gate, the distance, the
    // candidates' range 0 <= t <= window, and the three edge tests at the
    // lane's own point; then the nearest lane inside, the lowest slot among
    // equal distances, is offered. Lanes past the packet's count have a zero
    // normal and fail the gate.
    static void Packet(const TrianglePacket& p, const ObjectList& list, int32_t index, const Ray& r,
                       float window, Nearest& nearest) {
        const __m512 nx = _mm512_load_ps(p.normalX);
        const __m512 ny = _mm512_load_ps(p.normalY);
        const __m512 nz = _mm512_load_ps(p.normalZ);
        const __m512 denom = Dot16(nx, ny, nz, r.dx, r.dy, r.dz);
        const __m512 num = Dot16(_mm512_sub_ps(_mm512_load_ps(p.aX), r.ox),
                                 _mm512_sub_ps(_mm512_load_ps(p.aY), r.oy),
                                 _mm512_sub_ps(_mm512_load_ps(p.aZ), r.oz), nx, ny, nz);
        const __m512 dist = _mm512_div_ps(num, denom);
        __mmask16 candidate = _mm512_cmp_ps_mask(denom, _mm512_set1_ps(-0.00001f), _CMP_LT_OQ);
        candidate = _mm512_mask_cmp_ps_mask(candidate, dist, _mm512_setzero_ps(), _CMP_GE_OQ);
        candidate = _mm512_mask_cmp_ps_mask(candidate, dist, _mm512_set1_ps(window), _CMP_LE_OQ);
        if (candidate == 0) return;

        const __m512 hitX = _mm512_add_ps(r.ox, _mm512_mul_ps(dist, r.dx));
        const __m512 hitY = _mm512_add_ps(r.oy, _mm512_mul_ps(dist, r.dy));
        const __m512 hitZ = _mm512_add_ps(r.oz, _mm512_mul_ps(dist, r.dz));
        __mmask16 inside = candidate;
        for (int e = 0; e < 3; ++e) {
            const __m512 toX = _mm512_sub_ps(hitX, _mm512_load_ps(p.fromX[e]));
            const __m512 toY = _mm512_sub_ps(hitY, _mm512_load_ps(p.fromY[e]));
            const __m512 toZ = _mm512_sub_ps(hitZ, _mm512_load_ps(p.fromZ[e]));
            const __m512 ax = _mm512_load_ps(p.alongX[e]);
            const __m512 ay = _mm512_load_ps(p.alongY[e]);
            const __m512 az = _mm512_load_ps(p.alongZ[e]);
            const __m512 cx = _mm512_sub_ps(_mm512_mul_ps(ay, toZ), _mm512_mul_ps(az, toY));
            const __m512 cy = _mm512_sub_ps(_mm512_mul_ps(az, toX), _mm512_mul_ps(ax, toZ));
            const __m512 cz = _mm512_sub_ps(_mm512_mul_ps(ax, toY), _mm512_mul_ps(ay, toX));
            // Inside means not > 0: exactly 0 (on the edge) and NaN stay in,
            // as the reference's "> 0 misses" lets them.
            inside = _mm512_mask_cmp_ps_mask(inside, Dot16(cx, cy, cz, nx, ny, nz),
                                             _mm512_setzero_ps(), _CMP_NGT_UQ);
        }
        if (inside == 0) return;

        // Mostly one triangle contains its point. Otherwise the least
        // distance inside wins, the lowest lane among equal ones; min may
        // give either zero for a -0 and +0 pair, so the winner's own value is
        // read from its lane.
        unsigned winners = inside;
        if ((winners & (winners - 1)) != 0) {
            const __m512 within = _mm512_mask_mov_ps(_mm512_set1_ps(NO_CANDIDATE), inside, dist);
            winners = _mm512_mask_cmp_ps_mask(inside, within, Least(within), _CMP_EQ_OQ);
        }
        const int lane = __builtin_ctz(winners);
        alignas(64) float stored[PACKET_LANES];
        _mm512_store_ps(stored, dist);
        const int32_t slot = p.slot[lane];
        Offer(nearest, stored[lane], Rank(index, slot), list.primitives[slot]);
    }

    static void Triangles(const ObjectList& list, int32_t index, const RayLanes4&, const Ray& wide,
                          float window, Nearest& nearest) {
        for (const TrianglePacket& packet : list.packed.packets)
            Packet(packet, list, index, wide, window, nearest);
    }
};

}  // namespace

float NearestHitPackedAvx512(const ObjectList* const* lists, int32_t listCount, float maxDistance,
                             HitRecord& record, const Vector4& origin, const Vector4& direction) {
    return NearestHitLists<Avx512>(lists, listCount, maxDistance, record, origin, direction);
}

#pragma GCC pop_options
