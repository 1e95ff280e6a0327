#pragma once

// The fast form of a list, built once beside its primitives and never
// changed: the triangles side by side in packets of sixteen, the spheres by
// slot, the box around the triangles. It is data the list owns; the query
// that runs over it, NearestHitPacked, is in query/packed_query.h, and keeps
// the result of ObjectList::NearestHitReference bit for bit.

#include <cstdint>
#include <vector>

#include "scene/list_bounds.h"
#include "scene/primitive.h"
#include "simd/simd_path.h"

// Sixteen lanes: one AVX-512 register, two of AVX2, four of SSE2. The
// program's room and tall block fit one packet each.
inline constexpr int32_t PACKET_LANES = 16;

// Structure of arrays: each field holds one value of sixteen triangles side
// by side, so one instruction does one step of the test for many of them.
// Edge e of a triangle runs from P to Q with (P, Q) = (A, B), (B, C), (C, A);
// along is the reference's Q - P, taken once here (the same floats it
// computes on every query). Lanes past count are zero, and a zero normal
// fails the facing test whatever the ray.
struct alignas(64) TrianglePacket {
    float normalX[PACKET_LANES], normalY[PACKET_LANES], normalZ[PACKET_LANES];
    float aX[PACKET_LANES], aY[PACKET_LANES], aZ[PACKET_LANES];                       // vertex0
    float alongX[3][PACKET_LANES], alongY[3][PACKET_LANES], alongZ[3][PACKET_LANES];  // Q - P
    float fromX[3][PACKET_LANES], fromY[3][PACKET_LANES], fromZ[3][PACKET_LANES];     // P
    int32_t slot[PACKET_LANES];  // each lane's slot in its list
    int32_t count;               // lanes in use
};

struct PackedList {
    std::vector<TrianglePacket> packets;  // the triangles in slot order
    std::vector<int32_t> sphereSlots;     // the spheres, tested one by one
    // The list's one sphere when it holds nothing else; when the first two
    // lists of a query are such lists, their spheres are tested side by side.
    const Sphere* loneSphere = nullptr;
    ListBounds bounds;                     // of the triangles
    SimdPath simdPath = ChosenSimdPath();  // also for a list never built or built empty
};

// Packs a list's primitives, for the path ChosenSimdPath names; empty slots
// and unknown kinds are left out.
void PackList(PackedList& packed, const Primitive* const* primitives, int32_t length);
