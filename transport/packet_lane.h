#pragma once

// One lane of a packet: the path of one camera sample, stopped wherever it
// waits for a nearest-surface answer. The scalar estimator keeps its path on
// the call stack and combines the colours on the way back; a lane keeps the
// same combinations as a list of steps, applied from the last to the first
// once the path has ended, so every rounding happens in the same order.

#include <cstdint>
#include <vector>

#include "math/vector.h"
#include "scene/primitive.h"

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

struct PacketLane {
    LanePhase phase = LANE_IDLE;
    int32_t x = 0, y = 0;  // the sample's pixel

    // The ray waiting for its answer, and the estimator's arguments for it.
    Vector4 origin = {0.0f, 0.0f, 0.0f, 1.0f};
    Vector4 direction = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t depth = 0;
    int32_t flags = 0;

    // A diffuse surface waiting for its shadow ray's answer.
    HitRecord surface = {};
    float g = 0.0f;
    float directWeight = 0.0f;
    float scale = 0.0f;

    // The path's combinations in the order the estimator's calls were made;
    // the capacity set when the worker starts outlasts any path of the
    // program's scene, so a sample allocates nothing.
    std::vector<PathStep> steps;
    // The colour of the last call, once the path has ended.
    Vector3 last = {0.0f, 0.0f, 0.0f};
    uint64_t drawsAtStart = 0;
};
