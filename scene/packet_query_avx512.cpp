// The packet query on sixteen lanes of AVX-512. Compiled with AVX-512 (no
// FMA contraction: the build forbids it) and called only where the processor
// has it.

#include <immintrin.h>

#include "scene/packet_query_kernel.h"

namespace {

struct Avx512Lanes {
    static constexpr int WIDTH = 16;
    using F = __m512;
    using M = __mmask16;
    using I = __m512i;
    static F Load(const float* p) { return _mm512_load_ps(p); }
    static void Store(float* p, F v) { _mm512_store_ps(p, v); }
    static F Set(float x) { return _mm512_set1_ps(x); }
    static F Add(F a, F b) { return _mm512_add_ps(a, b); }
    static F Sub(F a, F b) { return _mm512_sub_ps(a, b); }
    static F Mul(F a, F b) { return _mm512_mul_ps(a, b); }
    static F Div(F a, F b) { return _mm512_div_ps(a, b); }
    // The zero-masked form with every lane on: the plain one trips a false
    // uninitialised-value warning in this compiler's own header.
    static F Sqrt(F a) { return _mm512_maskz_sqrt_ps(static_cast<__mmask16>(0xffff), a); }
    static F Neg(F a) {
        return _mm512_castsi512_ps(
            _mm512_xor_si512(_mm512_castps_si512(a), _mm512_set1_epi32(INT32_MIN)));
    }
    static F Abs(F a) { return _mm512_abs_ps(a); }
    static M Lt(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
    static M Le(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_LE_OQ); }
    static M Ge(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_GE_OQ); }
    static M Gt(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ); }
    static M And(M a, M b) { return static_cast<M>(a & b); }
    static M AndNot(M a, M b) { return static_cast<M>(a & ~b); }
    static bool Any(M m) { return m != 0; }
    static bool All(M m) { return m == 0xffff; }
    static F Select(M m, F a, F b) { return _mm512_mask_blend_ps(m, b, a); }
    static I ISet(int32_t x) { return _mm512_set1_epi32(x); }
    static I ISelect(M m, I a, I b) { return _mm512_mask_blend_epi32(m, b, a); }
    static void IStore(int32_t* p, I v) { _mm512_store_si512(p, v); }
};

}  // namespace

void NearestInPacketAvx512(const PacketPrimitive* items, int32_t count, float farDistance,
                           const RayPacket& rays, PacketHits& hits) {
    NearestKernel<Avx512Lanes, 16>(items, count, farDistance, rays, hits);
}
