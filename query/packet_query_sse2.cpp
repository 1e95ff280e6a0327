// The packet query on SSE2, which every x86-64 processor has: eight lanes as
// two registers of four.

#include "query/packet_query_kernel.h"
#include "query/packet_query_paths.h"

void NearestInPacketSse2(const PacketPrimitive* items, int32_t count, float farDistance,
                         const RayPacket& rays, PacketHits& hits) {
    NearestKernel<4, 8>(items, count, farDistance, rays, hits);
}
