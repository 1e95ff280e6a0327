#pragma once

// The lanes of a tracer's pool side by side: each lane is the path of one
// camera sample, stopped wherever it waits for a nearest-surface answer. The
// scalar estimator keeps its path on the call stack and combines the colours
// on the way back; a lane keeps the same combinations as a list of steps,
// applied from the last to the first once the path has ended, so every
// rounding happens in the same order.
//
// Plain records only: the stages' instruction-set variants include this, so
// nothing here may have code.

#include <cstdint>

#include "math/vector.h"
#include "query/packet_rays.h"

// A tracer's pool of lanes, in packets: several, so that each round can sort
// the rays into packets of like rays (shadow rays with shadow rays, rays of
// one octant of directions together), which share more of the primitives
// they can pass over than rays taken as they come; the more lanes, the more
// alike each packet. The large pool is for long walks (a quadrant's 65536
// pixels); on a 32 x 32 tile its last paths would keep most of it idle for
// longer, and many workers would hold twice the memory.
enum PoolSize : int32_t {
    POOL_SMALL = 8,
    POOL_LARGE = 16,
};
inline constexpr int32_t MAX_POOL_LANES = POOL_LARGE * MAX_PACKET_LANES;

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

// Each lane's ray, and the packet query's answer for it, as in RayPacket and
// PacketHits but for the whole pool.
struct alignas(64) LaneRays {
    float originX[MAX_POOL_LANES], originY[MAX_POOL_LANES], originZ[MAX_POOL_LANES];
    float directionX[MAX_POOL_LANES], directionY[MAX_POOL_LANES], directionZ[MAX_POOL_LANES];
};

struct alignas(64) LaneHits {
    int32_t item[MAX_POOL_LANES];
    float pointX[MAX_POOL_LANES], pointY[MAX_POOL_LANES], pointZ[MAX_POOL_LANES];
    float normalX[MAX_POOL_LANES], normalY[MAX_POOL_LANES], normalZ[MAX_POOL_LANES];
};

// The words of a per-pixel stream made as its sample starts, while the
// starting lanes sit side by side: five blocks, enough for the camera's two
// words and the rounds at three surfaces, all that most paths draw; a lane
// that goes on past them has its words made round by round.
inline constexpr int32_t EARLY_BLOCKS = 5;
inline constexpr int32_t EARLY_WORDS = 4 * EARLY_BLOCKS;

// Each lane's state between two queries.
struct alignas(64) LaneState {
    int32_t phase[MAX_POOL_LANES];
    int32_t x[MAX_POOL_LANES], y[MAX_POOL_LANES];  // the sample's pixel
    // The estimator's arguments for the ray waiting.
    int32_t depth[MAX_POOL_LANES];
    int32_t flags[MAX_POOL_LANES];
    // A diffuse surface waiting for its shadow ray's answer: the direct
    // light's weight, and the bounce, drawn already, that follows it.
    float directWeight[MAX_POOL_LANES];
    float bounceWeight[MAX_POOL_LANES];
    float scale[MAX_POOL_LANES];
    float surface[3][MAX_POOL_LANES];
    float bounceOrigin[3][MAX_POOL_LANES];
    float bounceDirection[3][MAX_POOL_LANES];
    uint64_t drawsAtStart[MAX_POOL_LANES];
    // Per-pixel streams: the words the sample has drawn of its stream, and
    // the first EARLY_WORDS of it.
    int32_t wordsDrawn[MAX_POOL_LANES];
    uint32_t early[EARLY_WORDS][MAX_POOL_LANES];
};

// The most words a lane reads in one round: the event, three for a point
// on the lamp and two for the bounce.
inline constexpr int32_t MAX_ROUND_WORDS = 6;

// The next words of each lane's stream, looked at but not drawn yet.
struct alignas(64) LaneWords {
    uint32_t word[MAX_ROUND_WORDS][MAX_POOL_LANES];
};

// The samples a round starts, one after another: their lanes, pixels and
// first two words, and the camera rays made of them.
struct alignas(64) LaneStarts {
    int32_t count;
    int32_t lane[MAX_POOL_LANES];
    int32_t x[MAX_POOL_LANES], y[MAX_POOL_LANES];
    uint32_t word[2][MAX_POOL_LANES];
    uint32_t early[EARLY_WORDS][MAX_POOL_LANES];  // per-pixel streams' first words
    float origin[3][MAX_POOL_LANES];
    float direction[3][MAX_POOL_LANES];
};

// What a round made of each lane: the words it drew, the step it left for the
// way back, and whether its path ended there, with the colour of that last
// call.
enum LaneStepKind : int32_t { STEP_NONE = 0, STEP_SCALE = 1, STEP_DIFFUSE = 2 };

struct alignas(64) LaneOutcome {
    int32_t used[MAX_POOL_LANES];
    int32_t ended[MAX_POOL_LANES];
    int32_t step[MAX_POOL_LANES];
    float stepScale[MAX_POOL_LANES];
    float stepDirect[3][MAX_POOL_LANES];
    float stepBounceWeight[MAX_POOL_LANES];
    float stepSurface[3][MAX_POOL_LANES];
    float last[3][MAX_POOL_LANES];
};

// The most primitives the stages' tables hold; the program's scene has 26.
inline constexpr int32_t MAX_STAGE_ITEMS = 63;

// The scene as the stages read it, by the packet query's item number plus
// one, so that entry 0 is "nothing met" (no weights, no light). Arrays, not
// pointers, so that the compiler can look the lanes' entries up together.
struct alignas(64) StageScene {
    int32_t entries;                                  // the primitives and entry 0
    alignas(64) float isSphere[MAX_STAGE_ITEMS + 1];  // 1 or 0
    float normal[3][MAX_STAGE_ITEMS + 1];             // a triangle's; a sphere's comes with the hit
    float colour[3][MAX_STAGE_ITEMS + 1];
    float reflect[MAX_STAGE_ITEMS + 1];
    float refract[MAX_STAGE_ITEMS + 1];
    float diffuse[MAX_STAGE_ITEMS + 1];
    float emit[MAX_STAGE_ITEMS + 1];
    float background[3];
};
