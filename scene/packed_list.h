#pragma once

// The fast form of the nearest-hit query, built once beside a list's
// primitives. The first half of the triangle test, the facing gate and the
// distance to the plane, runs on eight triangles at a time with SIMD; the
// edge tests then run on four triangles at a time, the group of the nearest
// candidate first, and stop at the nearest candidate that contains its
// point. Every lane does exactly the reference test's operations in the
// reference's order (no fused multiply-add, a true division), so the
// distance, point, normal and chosen primitive are bit for bit those of
// ObjectList::NearestHitReference.

#include <cstdint>
#include <vector>

#include "scene/primitive.h"

class ObjectList;

inline constexpr int32_t PACKET_LANES = 8;

// Structure of arrays: each field holds one value of eight triangles side by
// side, so one instruction does one step of the test for all eight (or for
// four, on SSE2). Edge e of a triangle runs from P to Q with (P, Q) = (A, B),
// (B, C), (C, A); along is the reference's Q - P, taken once here (the same
// floats it computes on every query). Lanes past count are zero, and a zero
// normal fails the facing test whatever the ray.
struct alignas(32) TrianglePacket {
    float normalX[PACKET_LANES], normalY[PACKET_LANES], normalZ[PACKET_LANES];
    float aX[PACKET_LANES], aY[PACKET_LANES], aZ[PACKET_LANES];                       // vertex0
    float alongX[3][PACKET_LANES], alongY[3][PACKET_LANES], alongZ[3][PACKET_LANES];  // Q - P
    float fromX[3][PACKET_LANES], fromY[3][PACKET_LANES], fromZ[3][PACKET_LANES];     // P
    int32_t slot[PACKET_LANES];  // each lane's slot in its list
    int32_t count;               // lanes in use
};

// A box around a list's triangles, grown by a margin far wider than any
// rounding of the triangle test: a ray whose segment up to the best hit so
// far stays outside it cannot be accepted by any of the list's triangles, so
// the query skips them. Only lists whose triangles are all well shaped and
// near the origin get one (a sliver's rounded edge tests can accept points
// well off the sliver); the others are always tested.
struct ListBounds {
    bool usable = false;
    alignas(16) float centre[4] = {0.0f, 0.0f, 0.0f, 0.0f};    // x, y, z, 0
    alignas(16) float halfSize[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // x, y, z, 0; margin included
};

// Which instructions test the packets.
enum SimdPath : int32_t {
    SIMD_SSE2 = 0,  // four lanes at a time, on every x86-64
    SIMD_AVX2 = 1,  // the distances of all eight at once
};

struct PackedList {
    std::vector<TrianglePacket> packets;  // the triangles in slot order
    std::vector<int32_t> sphereSlots;     // the spheres, tested one by one
    // The list's one sphere when it holds nothing else; when the first two
    // lists of a query are such lists, their spheres are tested side by side.
    const Sphere* loneSphere = nullptr;
    ListBounds bounds;  // of the triangles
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
// The record is written only when a hit is accepted. Each list's triangles
// are tested with the instructions its simdPath names.
float NearestHitPacked(const ObjectList* const* lists, int32_t listCount, float maxDistance,
                       HitRecord& record, const Vector4& origin, const Vector4& direction);
