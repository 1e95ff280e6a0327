#pragma once

// The estimator's work on one lane between two nearest-surface answers.
// Each stage does what TraceRadiance does at that point of a path, with the
// same arithmetic and the same draws in the same order; where the estimator
// would call itself, the stage leaves the new ray in the lane and a step for
// the way back.

#include <cstdint>

#include "sampling/camera.h"
#include "sampling/light_table.h"
#include "sampling/random_stream.h"
#include "transport/packet_lane.h"

// Starts the camera sample of pixel (x, y), whose centre the camera sees at
// (u, v): the ray at depth 0 with flags 0, as the worker passes it.
void StartLaneSample(PacketLane& lane, int32_t x, int32_t y, float u, float v, const Camera& camera,
                     RandomStream& random);

// The lane's ray met hit (a null primitive: nothing). True when the path has
// ended there, with the colour of that last call in lane.last; otherwise the
// lane waits for its next ray.
bool LanePathHit(PacketLane& lane, const HitRecord& hit, const LightTable& lights,
                 RandomStream& random);

// The lane's shadow ray met shadow (null: nothing): the direct light, then
// the bounce ray, which the lane waits for next.
void LaneShadowHit(PacketLane& lane, const Primitive* shadow, RandomStream& random);

// The sample's colour: lane.last carried back through the steps.
Vector3 LaneColour(const PacketLane& lane);
