#pragma once

// Camera samples traced a packet of pixels at a time. Every lane follows the
// path of one pixel's sample; each round asks one packet query for the rays
// all lanes wait on (a path ray or a shadow ray), then moves each lane on to
// its next ray. A lane whose path has ended hands its colour over and starts
// the next pixel of the walk, so the packet stays full until the pixels run
// out. Given the same words, a lane's colour is bit for bit what
// TraceRadiance returns for that sample.

#include <cstdint>

#include "sampling/camera.h"
#include "sampling/light_table.h"
#include "scene/packet_query.h"
#include "transport/lane_streams.h"
#include "transport/packet_lane.h"
#include "transport/packet_stages.h"

// A worker's tracer: made once with the worker, it holds every lane's state,
// so tracing allocates nothing.
struct PacketTracer {
    PacketTracer(const SceneLists& scene, const LightTable& lights, const Camera& camera,
                 LaneStreams& streams, SimdPath path);

    // Starts pixel (x, y)'s sample in lane i.
    void Start(int32_t lane, int32_t x, int32_t y, float pixelStep);
    // Asks the packet query for every waiting lane's ray.
    void Query();
    // Moves lane i, waiting on a shadow ray, on with its answer to its
    // bounce ray.
    void AdvanceShadow(int32_t lane);
    // Moves lane i, waiting on a path ray, on with its answer; true when its
    // sample has ended.
    bool AdvancePath(int32_t lane);

    PacketScene packetScene;
    const LightTable* lights;
    Camera camera;
    LaneStreams* streams;
    SimdPath path;
    int32_t laneCount;
    PacketLane lanes[MAX_PACKET_LANES];
    RayPacket rays;
    PacketHits hits;
};

// One sample for every pixel of columns x0 .. x1 - 1 and rows y0 .. y1 - 1,
// started in the tile walk's order (row by row, left to right), pixel (x, y)
// seen at u = (x + 0.5) pixelStep, v = (y + 0.5) pixelStep. Each sample's
// colour goes to deliver(lane, i, colour) as it ends, lane being the state
// of lane i (its pixel, its first draw).
template <typename Deliver>
void TracePixels(PacketTracer& tracer, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                 float pixelStep, Deliver deliver) {
    const int32_t width = x1 - x0;
    const int32_t total = width > 0 && y1 > y0 ? width * (y1 - y0) : 0;
    int32_t next = 0;
    int32_t alive = 0;
    // The next pixel into lane i, or the lane left idle when none is left.
    auto refill = [&](int32_t i) {
        if (next == total) {
            tracer.lanes[i].phase = LANE_IDLE;
            return false;
        }
        tracer.Start(i, x0 + next % width, y0 + next / width, pixelStep);
        ++next;
        return true;
    };
    for (int32_t i = 0; i < tracer.laneCount; ++i) alive += refill(i);
    while (alive > 0) {
        tracer.Query();
        // The lanes by what they wait for, gathered without a branch: which
        // lane waits on a shadow ray is a coin toss, and one loop for each
        // kind keeps that out of the branch predictor's way. Only path lanes
        // end, and they still end, and take their next pixels, in lane order.
        int32_t shadow[MAX_PACKET_LANES], path[MAX_PACKET_LANES];
        int32_t shadows = 0, paths = 0;
        for (int32_t i = 0; i < tracer.laneCount; ++i) {
            const LanePhase phase = tracer.lanes[i].phase;
            shadow[shadows] = i;
            shadows += phase == LANE_SHADOW;
            path[paths] = i;
            paths += phase == LANE_PATH;
        }
        for (int32_t k = 0; k < shadows; ++k) tracer.AdvanceShadow(shadow[k]);
        for (int32_t k = 0; k < paths; ++k) {
            const int32_t i = path[k];
            if (!tracer.AdvancePath(i)) continue;
            deliver(tracer.lanes[i], i, LaneColour(tracer.lanes[i]));
            if (!refill(i)) --alive;
        }
    }
}
