// The packet query on eight lanes of AVX2. Compiled for AVX2 alone (no FMA)
// and called only where the processor has it.

#include "query/packet_query_kernel.h"
#include "query/packet_query_paths.h"

void NearestInPacketAvx2(const PacketPrimitive* items, int32_t count, float farDistance,
                         const RayPacket& rays, PacketHits& hits) {
    NearestKernel<8, 8>(items, count, farDistance, rays, hits);
}
