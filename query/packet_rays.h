#pragma once

// The plain records a packet query reads and writes. Nothing here has code,
// so the files compiled for wider instructions may include it freely.

#include <cstdint>

inline constexpr int32_t MAX_PACKET_LANES = 16;

// Bounds under which a triangle's tests may leave out what its normal's zero
// components multiply: rays whose origin and direction components, and
// triangles whose corners and edges, are all within TAME_LIMIT in size, met
// before TAME_FAR. Every product of the tests then stays finite.
inline constexpr float TAME_LIMIT = 1e15f;
inline constexpr float TAME_FAR = 100000.0f;

// One primitive as the lanes read it, with what the reference tests compute
// on every query taken once (an edge's Q - P is the same float each time).
struct PacketPrimitive {
    int32_t isSphere;  // 1 for a sphere, 0 for a triangle
    // Sphere.
    float centre[3];
    float radiusSquared;
    // Triangle: edge e runs from from[e] along along[e], for (P, Q) = (A, B),
    // (B, C), (C, A).
    float normal[3];
    // Bit k set where the normal's component k is zero (the room's walls,
    // the lamp and the block's top have two, the block's sides one), for
    // a triangle tame enough for the query to leave them out; 0 otherwise.
    int32_t zeroAxes;
    // The direction signs that can face it: bit 2k where n_k > 0 (some
    // d_k < 0 makes n_k d_k negative), bit 2k + 1 where n_k < 0. Rays with
    // none of them have n . d >= 0 term by term, so none faces it.
    int32_t facingSigns;
    float vertex0[3];
    float from[3][3];
    float along[3][3];
};

// Rays lane by lane; a lane's ray is origin (x, y, z) and unit direction.
struct alignas(64) RayPacket {
    float originX[MAX_PACKET_LANES], originY[MAX_PACKET_LANES], originZ[MAX_PACKET_LANES];
    float directionX[MAX_PACKET_LANES], directionY[MAX_PACKET_LANES], directionZ[MAX_PACKET_LANES];
};

// Per lane the nearest distance (FAR_DISTANCE when nothing is met) and the
// item met there, -1 for none; for a hit the point o + t d (x, y, z), and
// where the item is a sphere its normal (x, y, z), which a triangle's lane
// leaves undefined.
struct alignas(64) PacketHits {
    float distance[MAX_PACKET_LANES];
    int32_t item[MAX_PACKET_LANES];
    float pointX[MAX_PACKET_LANES], pointY[MAX_PACKET_LANES], pointZ[MAX_PACKET_LANES];
    float normalX[MAX_PACKET_LANES], normalY[MAX_PACKET_LANES], normalZ[MAX_PACKET_LANES];
};
