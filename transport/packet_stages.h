#pragma once

// The estimator's work on a packet's lanes between two nearest-surface
// answers, all lanes at once (transport/packet_stage_kernel.h), with the
// instructions of a SIMD path. Each lane does what TraceRadiance does at that
// point of its path, with the same arithmetic and the same draws in the same
// order; where the estimator would call itself, the lane is left with the
// new ray and a step for the way back.

#include <cstdint>
#include <cstddef>

#include "sampling/camera.h"
#include "scene/simd_path.h"
#include "transport/packet_lane.h"

// The camera rays of the lanes marked in start (PacketLanes(path) of them),
// from each lane's next two words: each at depth 0 with flags 0, as the
// worker passes it.
void StartLanes(SimdPath path, const Camera& camera, float pixelStep, const int32_t* start,
                const LaneWords& words, LaneState& lanes, RayPacket& rays);

// Every lane that waits on the answer in hits taken on: words are its next
// ones, of which out.used says how many it drew.
void AdvanceLanes(SimdPath path, const StageScene& scene, const PacketHits& hits,
                  const LaneWords& words, LaneState& lanes, RayPacket& rays, LaneOutcome& out);

// The variants, compiled each for its own instructions.
void StartLanes8(const Camera& camera, float pixelStep, const int32_t* start,
                 const LaneWords& words, LaneState& lanes, RayPacket& rays);
void AdvanceLanes8(const StageScene& scene, const PacketHits& hits, const LaneWords& words,
                   LaneState& lanes, RayPacket& rays, LaneOutcome& out);
void StartLanesAvx2(const Camera& camera, float pixelStep, const int32_t* start,
                    const LaneWords& words, LaneState& lanes, RayPacket& rays);
void AdvanceLanesAvx2(const StageScene& scene, const PacketHits& hits, const LaneWords& words,
                      LaneState& lanes, RayPacket& rays, LaneOutcome& out);
void StartLanesAvx512(const Camera& camera, float pixelStep, const int32_t* start,
                      const LaneWords& words, LaneState& lanes, RayPacket& rays);
void AdvanceLanesAvx512(const StageScene& scene, const PacketHits& hits, const LaneWords& words,
                        LaneState& lanes, RayPacket& rays, LaneOutcome& out);

// A sample's colour: last, the colour of its path's last call, carried back
// through steps[0 .. count) from the last to the first.
Vector3 LaneColour(const PathStep* steps, size_t count, const Vector3& last);
