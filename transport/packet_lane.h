#pragma once

// The lanes of a packet side by side: each lane is the path of one camera
// sample, stopped wherever it waits for a nearest-surface answer. The scalar
// estimator keeps its path on the call stack and combines the colours on the
// way back; a lane keeps the same combinations as a list of steps, applied
// from the last to the first once the path has ended, so every rounding
// happens in the same order.
//
// Plain records only: the stages' instruction-set variants include this, so
// nothing here may have code.

#include <cstdint>

#include "math/vector.h"
#include "scene/packet_rays.h"

// What a lane waits for.
enum LanePhase : int32_t {
    LANE_IDLE = 0,    // no sample: the tile has no pixel left for it
    LANE_PATH = 1,    // the surface its ray meets
    LANE_SHADOW = 2,  // whether its shadow ray meets a light
};

// One combination on the way back: the colour c coming back becomes
// scale x c, or for a diffuse surface
// scale x ((direct + bounceWeight x c) x surface x pi/2).
struct PathStep {
    bool diffuse;
    float scale;  // the event's sum of weights
    Vector3 direct;
    float bounceWeight;
    Vector3 surface;
};

// Each lane's state between two queries; its ray is the lane of the
// tracer's ray packet.
struct alignas(64) LaneState {
    int32_t phase[MAX_PACKET_LANES];
    int32_t x[MAX_PACKET_LANES], y[MAX_PACKET_LANES];  // the sample's pixel
    // The estimator's arguments for the ray waiting.
    int32_t depth[MAX_PACKET_LANES];
    int32_t flags[MAX_PACKET_LANES];
    // A diffuse surface waiting for its shadow ray's answer: the direct
    // light's weight, and the bounce, drawn already, that follows it.
    float directWeight[MAX_PACKET_LANES];
    float bounceWeight[MAX_PACKET_LANES];
    float scale[MAX_PACKET_LANES];
    float surface[3][MAX_PACKET_LANES];
    float bounceOrigin[3][MAX_PACKET_LANES];
    float bounceDirection[3][MAX_PACKET_LANES];
    uint64_t drawsAtStart[MAX_PACKET_LANES];
};

// The most words a lane reads in one round: the event, three for a point
// on the lamp and two for the bounce.
inline constexpr int32_t MAX_ROUND_WORDS = 6;

// The next words of each lane's stream, looked at but not drawn yet.
struct alignas(64) LaneWords {
    uint32_t word[MAX_ROUND_WORDS][MAX_PACKET_LANES];
};

// What a round made of each lane: the words it drew, the step it left for the
// way back, and whether its path ended there, with the colour of that last
// call.
enum LaneStepKind : int32_t { STEP_NONE = 0, STEP_SCALE = 1, STEP_DIFFUSE = 2 };

struct alignas(64) LaneOutcome {
    int32_t used[MAX_PACKET_LANES];
    int32_t ended[MAX_PACKET_LANES];
    int32_t step[MAX_PACKET_LANES];
    float stepScale[MAX_PACKET_LANES];
    float stepDirect[3][MAX_PACKET_LANES];
    float stepBounceWeight[MAX_PACKET_LANES];
    float stepSurface[3][MAX_PACKET_LANES];
    float last[3][MAX_PACKET_LANES];
};

// The most primitives the stages' tables hold; the program's scene has 26.
inline constexpr int32_t MAX_STAGE_ITEMS = 63;

// The scene as the stages read it, by the packet query's item number plus
// one, so that entry 0 is "nothing met" (no weights, no light). Arrays, not
// pointers, so that the compiler can look the lanes' entries up together.
struct alignas(64) StageScene {
    int32_t isSphere[MAX_STAGE_ITEMS + 1];
    float normal[3][MAX_STAGE_ITEMS + 1];  // a triangle's; a sphere's comes with the hit
    float colour[3][MAX_STAGE_ITEMS + 1];
    float reflect[MAX_STAGE_ITEMS + 1];
    float refract[MAX_STAGE_ITEMS + 1];
    float diffuse[MAX_STAGE_ITEMS + 1];
    float emit[MAX_STAGE_ITEMS + 1];
    // The lamp's two triangles.
    float totalArea;
    float firstArea;
    float lightVertex[2][3][3];  // [triangle][A, B, C][axis]
    float lightNormal[2][3];
    float background[3];
};
