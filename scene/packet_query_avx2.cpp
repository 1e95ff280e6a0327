// The packet query on eight lanes of AVX2. Compiled with AVX2 alone (no FMA)
// and called only where the processor has it.

#include <immintrin.h>

#include "scene/packet_query_kernel.h"

namespace {

// Supplies the eight-lane operations from which NearestKernel builds its sphere and triangle
// tests, and the entry point that runs it on them. Comparisons yield full-width float masks, which
// And, AndNot and Select combine lane by lane, while Any and All reduce them to one bool for the
// kernel's branches. The operations keep no state.
struct Avx2Lanes {
    static constexpr int WIDTH = 8;
    using F = __m256;
    using M = __m256;  // all ones or all zeros in each lane
    using I = __m256i;
    // Needs p aligned to 32 bytes, as Store and IStore do.
    static F Load(const float* p) { return _mm256_load_ps(p); }
    static void Store(float* p, F v) { _mm256_store_ps(p, v); }
    static F Set(float x) { return _mm256_set1_ps(x); }
    static F Add(F a, F b) { return _mm256_add_ps(a, b); }
    static F Sub(F a, F b) { return _mm256_sub_ps(a, b); }
    static F Mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static F Div(F a, F b) { return _mm256_div_ps(a, b); }
    static F Sqrt(F a) { return _mm256_sqrt_ps(a); }
    // Flipping the sign bit turns 0 into -0, where 0 - a would give +0.
    static F Neg(F a) { return _mm256_xor_ps(a, _mm256_set1_ps(-0.0f)); }
    static F Abs(F a) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a); }
    static M Lt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    static M Le(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
    static M Ge(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
    static M Gt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    static M And(M a, M b) { return _mm256_and_ps(a, b); }
    // The intrinsic inverts its first operand, hence the swap.
    static M AndNot(M a, M b) { return _mm256_andnot_ps(b, a); }
    static bool Any(M m) { return _mm256_movemask_ps(m) != 0; }
    static bool All(M m) { return _mm256_movemask_ps(m) == 0xff; }
    // blendv takes its second operand where the mask's sign bit is set, so b goes first.
    static F Select(M m, F a, F b) { return _mm256_blendv_ps(b, a, m); }
    static I ISet(int32_t x) { return _mm256_set1_epi32(x); }
    // The casts only reinterpret bits, so an index such as -1, a NaN pattern as a float, passes
    // through unchanged.
    static I ISelect(M m, I a, I b) {
        return _mm256_castps_si256(
            _mm256_blendv_ps(_mm256_castsi256_ps(b), _mm256_castsi256_ps(a), m));
    }
    static void IStore(int32_t* p, I v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
};

}  // namespace

void NearestInPacketAvx2(const PacketPrimitive* items, int32_t count, float farDistance,
                         const RayPacket& rays, PacketHits& hits) {
    // Eight lanes at WIDTH 8 make a single pass, at base 0.
    NearestKernel<Avx2Lanes, 8>(items, count, farDistance, rays, hits);
}
