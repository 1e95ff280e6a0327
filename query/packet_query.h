#pragma once

// The nearest surface for a packet of rays at once: every ray of the packet
// against every primitive of the scene, one primitive at a time in search
// order, the rays side by side in SIMD lanes. The scene is so small that the
// rays need not be coherent: testing every primitive costs the same for a
// camera ray as for a bounce. Each lane does the reference tests' operations
// in their order (plain multiplies and adds, a true division and square
// root, ordered comparisons), so each lane's answer is bit for bit what
// NearestSurface answers for that ray alone.

#include <cstdint>
#include <vector>

#include "query/packet_rays.h"
#include "scene/scene_lists.h"
#include "simd/simd_path.h"

// A packet has sixteen lanes on the AVX-512 path and eight on the others;
// the scalar path takes its eight lanes one after another, on any processor.
int32_t PacketLanes(SimdPath path);

// The scene's primitives in search order: the glass sphere's list, the
// mirror sphere's, the room's, the tall block's, each in slot order, empty
// slots and unknown kinds left out. A ray keeps the first of equal nearest
// distances, which is what asking the lists in turn from the distance the
// one before returned keeps.
struct PacketScene {
    std::vector<PacketPrimitive> items;
    std::vector<const Primitive*> primitives;  // items[i] is primitives[i]
};

void BuildPacketScene(PacketScene& packetScene, const SceneLists& scene);

// Puts a ray into one lane of a packet.
inline void SetLaneRay(RayPacket& rays, int32_t lane, const Vector4& origin,
                       const Vector4& direction) {
    rays.originX[lane] = origin.x;
    rays.originY[lane] = origin.y;
    rays.originZ[lane] = origin.z;
    rays.directionX[lane] = direction.x;
    rays.directionY[lane] = direction.y;
    rays.directionZ[lane] = direction.z;
}

// The first lanes (PacketLanes(path) of them) of rays, with path's
// instructions; the path must be available (SimdPathAvailable). Reads the scene and the rays only,
// so any number of threads may ask one scene at once.
void NearestInPacket(const PacketScene& packetScene, SimdPath path, const RayPacket& rays,
                     PacketHits& hits);

// The record NearestSurface writes for that lane's ray: the primitive, or
// null, and for a hit its point o + t d (all four components) and normal.
void LaneHitRecord(const PacketScene& packetScene, const PacketHits& hits, int32_t lane,
                   const Vector4& origin, const Vector4& direction, HitRecord& record);
