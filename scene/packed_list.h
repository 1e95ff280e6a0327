#pragma once

// The fast form of the nearest-hit query, built once beside a list's
// primitives: the triangles packed eight to a packet and tested several at a
// time with SIMD. Every lane does exactly the reference test's operations in
// the reference's order (no fused multiply-add, a true division), so the
// distance, point, normal and chosen primitive are bit for bit those of
// ObjectList::NearestHitReference.

#include <cstdint>
#include <vector>

#include "scene/primitive.h"

class ObjectList;

inline constexpr int32_t PACKET_LANES = 8;

// Structure of arrays: each field holds one value of eight triangles side by
// side, so one instruction does one step of the test for all eight. The
// edges are the reference's Q - P, taken once here: the same floats it
// computes on every query. Lanes past count are zero, and a zero normal
// fails the facing test whatever the ray.
struct alignas(32) TrianglePacket {
    float normalX[PACKET_LANES], normalY[PACKET_LANES], normalZ[PACKET_LANES];
    float aX[PACKET_LANES], aY[PACKET_LANES], aZ[PACKET_LANES];  // vertex0
    float bX[PACKET_LANES], bY[PACKET_LANES], bZ[PACKET_LANES];  // vertex1
    float cX[PACKET_LANES], cY[PACKET_LANES], cZ[PACKET_LANES];  // vertex2
    float abX[PACKET_LANES], abY[PACKET_LANES], abZ[PACKET_LANES];  // B - A
    float bcX[PACKET_LANES], bcY[PACKET_LANES], bcZ[PACKET_LANES];  // C - B
    float caX[PACKET_LANES], caY[PACKET_LANES], caZ[PACKET_LANES];  // A - C
    int32_t slot[PACKET_LANES];  // each lane's slot in its list
    int32_t count;               // lanes in use
};

// Which instructions test the packets.
enum SimdPath : int32_t {
    SIMD_SSE2 = 0,  // four lanes at a time, on every x86-64
    SIMD_AVX2 = 1,  // all eight at once
};

struct PackedList {
    std::vector<TrianglePacket> packets;  // the triangles in slot order
    std::vector<int32_t> sphereSlots;     // the spheres, tested one by one
    SimdPath simdPath = SIMD_SSE2;
};

// AVX2 when this processor has it, SSE2 otherwise.
SimdPath BestSimdPath();

// Packs a list's primitives; empty slots and unknown kinds are left out.
void PackList(PackedList& packed, const Primitive* const* primitives, int32_t length);

// The nearest hit over several lists at once, with exactly the result of
// asking them one after another with the reference query, each from the
// distance the one before returned: the nearest hit at 0 <= t < maxDistance,
// of equal distances the one in the earlier list and then in the lower slot.
// The record is written only when a hit is accepted. SSE2 unless every list
// says AVX2.
float NearestHitPacked(const ObjectList* const* lists, int32_t listCount, float maxDistance,
                       HitRecord& record, const Vector4& origin, const Vector4& direction);
