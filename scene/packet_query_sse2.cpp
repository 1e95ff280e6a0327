// The packet query on eight lanes as two registers of four: SSE2, which
// every x86-64 processor has.

#include <emmintrin.h>

#include "scene/packet_query_kernel.h"

namespace {

// Four floats to a register. The logic and selection below work bit by bit, so a mask lane must be
// all ones or all zeros.
struct Sse2Lanes {
    static constexpr int WIDTH = 4;
    using F = __m128;
    using M = __m128;  // all ones or all zeros in each lane
    using I = __m128i;
    // The address must be a multiple of 16 or the load faults. The RayPacket arrays meet this at
    // every fourth lane: the struct is aligned to 64 and lane 4 lies 16 bytes in.
    static F Load(const float* p) { return _mm_load_ps(p); }
    static void Store(float* p, F v) { _mm_store_ps(p, v); }
    static F Set(float x) { return _mm_set1_ps(x); }
    static F Add(F a, F b) { return _mm_add_ps(a, b); }
    static F Sub(F a, F b) { return _mm_sub_ps(a, b); }
    static F Mul(F a, F b) { return _mm_mul_ps(a, b); }
    static F Div(F a, F b) { return _mm_div_ps(a, b); }
    static F Sqrt(F a) { return _mm_sqrt_ps(a); }
    // Flips the sign bit, so 0 becomes -0 as with the scalar minus; 0 - a would give +0.
    static F Neg(F a) { return _mm_xor_ps(a, _mm_set1_ps(-0.0f)); }
    // The SSE comparisons below are the ordered ones: false for NaN.
    static F Abs(F a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }
    static M Lt(F a, F b) { return _mm_cmplt_ps(a, b); }
    static M Le(F a, F b) { return _mm_cmple_ps(a, b); }
    static M Ge(F a, F b) { return _mm_cmpge_ps(a, b); }
    static M Gt(F a, F b) { return _mm_cmpgt_ps(a, b); }
    static M And(M a, M b) { return _mm_and_ps(a, b); }
    // _mm_andnot_ps negates its first operand, hence the swapped order.
    static M AndNot(M a, M b) { return _mm_andnot_ps(b, a); }
    static bool Any(M m) { return _mm_movemask_ps(m) != 0; }
    static bool All(M m) { return _mm_movemask_ps(m) == 0xf; }
    static F Select(M m, F a, F b) { return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b)); }
    static I ISet(int32_t x) { return _mm_set1_epi32(x); }
    static I ISelect(M m, I a, I b) {
        // The cast keeps the bits; a conversion to integers would destroy the mask.
        const __m128i mask = _mm_castps_si128(m);
        return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
    }
    static void IStore(int32_t* p, I v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
};

}  // namespace

void NearestInPacketSse2(const PacketPrimitive* items, int32_t count, float farDistance,
                         const RayPacket& rays, PacketHits& hits) {
    NearestKernel<Sse2Lanes, 8>(items, count, farDistance, rays, hits);
}
