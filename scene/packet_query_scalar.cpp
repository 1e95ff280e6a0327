// The packet query one lane at a time, in plain C++: for processors without
// the SIMD paths, and the same answers as they give.

#include <cmath>

#include "scene/packet_query_kernel.h"

namespace {

// The operations NearestKernel is built from here, with one float as a whole register. A mask is a
// plain bool, so Any and All both return it unchanged.
struct ScalarLanes {
    static constexpr int WIDTH = 1;
    using F = float;
    using M = bool;
    using I = int32_t;
    static F Load(const float* p) { return *p; }
    static void Store(float* p, F v) { *p = v; }
    static F Set(float x) { return x; }
    static F Add(F a, F b) { return a + b; }
    static F Sub(F a, F b) { return a - b; }
    static F Mul(F a, F b) { return a * b; }
    static F Div(F a, F b) { return a / b; }
    static F Sqrt(F a) { return std::sqrt(a); }
    static F Neg(F a) { return -a; }
    static F Abs(F a) { return std::fabs(a); }
    // Comparisons with a NaN are false, so Lt failing does not mean Ge holds, just as in the SSE2
    // lanes.
    static M Lt(F a, F b) { return a < b; }
    static M Le(F a, F b) { return a <= b; }
    static M Ge(F a, F b) { return a >= b; }
    static M Gt(F a, F b) { return a > b; }
    static M And(M a, M b) { return a && b; }
    // a without b: the second argument is the one negated.
    static M AndNot(M a, M b) { return a && !b; }
    static bool Any(M m) { return m; }
    static bool All(M m) { return m; }
    static F Select(M m, F a, F b) { return m ? a : b; }
    static I ISet(int32_t x) { return x; }
    static I ISelect(M m, I a, I b) { return m ? a : b; }
    static void IStore(int32_t* p, I v) { *p = v; }
};

}  // namespace

void NearestInPacketScalar(const PacketPrimitive* items, int32_t count, float farDistance,
                           const RayPacket& rays, PacketHits& hits) {
    // Eight lanes at WIDTH 1 take eight registers of one float each.
    NearestKernel<ScalarLanes, 8>(items, count, farDistance, rays, hits);
}
