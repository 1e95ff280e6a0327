// The packet query on sixteen lanes of AVX-512F. Compiled for AVX-512F (no
// fused multiply-add: the build forbids contraction) and called only where
// the processor has it.

#include "query/packet_query_kernel.h"
#include "query/packet_query_paths.h"

void NearestInPacketAvx512(const PacketPrimitive* items, int32_t count, float farDistance,
                           const RayPacket& rays, PacketHits& hits) {
    NearestKernel<16, 16>(items, count, farDistance, rays, hits);
}
