#pragma once

// The packet query's forms, one per instruction set, each in a source file
// of its own compiled for its instructions: items[0 .. count) against the
// first lanes of rays (PacketLanes of the path), every lane starting from
// farDistance.

#include <cstdint>

#include "query/packet_rays.h"

void NearestInPacketScalar(const PacketPrimitive* items, int32_t count, float farDistance,
                           const RayPacket& rays, PacketHits& hits);
void NearestInPacketSse2(const PacketPrimitive* items, int32_t count, float farDistance,
                         const RayPacket& rays, PacketHits& hits);
void NearestInPacketAvx2(const PacketPrimitive* items, int32_t count, float farDistance,
                         const RayPacket& rays, PacketHits& hits);
void NearestInPacketAvx512(const PacketPrimitive* items, int32_t count, float farDistance,
                           const RayPacket& rays, PacketHits& hits);
