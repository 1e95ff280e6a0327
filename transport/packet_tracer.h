#pragma once

// Camera samples traced a pool of pixels at a time. Every lane follows the
// path of one pixel's sample; each round sorts the rays all lanes wait on (a
// path ray or a shadow ray) into packets of like rays and asks the packet
// query about each, then moves every lane on to its next ray at once. A lane
// whose path has ended hands its colour over and starts the next pixel of the
// walk, so the pool stays full until the pixels run out. Given the same
// words, a lane's colour is bit for bit what TraceRadiance returns for that
// sample.

#include <cstdint>
#include <vector>

#include "query/packet_query.h"
#include "sampling/camera.h"
#include "sampling/lane_streams.h"
#include "sampling/light_table.h"
#include "transport/packet_lane.h"
#include "transport/packet_stages.h"

// A sample as it ends: its pixel, and how many draws its lane's stream had
// handed out when it began (0 for a per-pixel stream).
struct EndedSample {
    int32_t x, y;
    uint64_t drawsAtStart;
};

// The lanes of a tracer on the path with a pool of that size.
int32_t PoolLanes(SimdPath path, PoolSize pool);

// Whether the tracer's tables hold the scene (every scene up to
// MAX_STAGE_ITEMS primitives; the program's has 26).
bool PacketTracerTakes(const SceneLists& scene);

// A worker's tracer: made once with the worker, it holds every lane's state,
// so tracing allocates nothing. The scene must be one PacketTracerTakes.
// Its lanes draw from streams, which must have a stream for each of the
// pool's lanes; or, made without, each sample from its own stream of the
// per-pixel generator, picked by pixelKey and its pixel's number
// y rowLength + x, which the caller sets before tracing.
struct PacketTracer {
    PacketTracer(const SceneLists& scene, const LightTable& lights, const Camera& camera,
                 LaneStreams& streams, SimdPath path, PoolSize pool);
    PacketTracer(const SceneLists& scene, const LightTable& lights, const Camera& camera,
                 SimdPath path, PoolSize pool);

    // Starts the samples listed in starts: their camera rays, at depth 0
    // with flags 0, as the worker passes them.
    void Start(float pixelStep);
    // Asks the packet query about every waiting lane's ray: shadow rays
    // first, then path rays, each by the octant of their directions, a packet
    // at a time.
    void Query();
    // Moves every waiting lane on with its answer; outcome tells which ended.
    void Advance();
    // The colour of lane i's sample, once its path has ended.
    Vector3 Colour(int32_t lane) const;
    // Advance's part with shared streams: each lane peeks at its stream's
    // words and draws those it used.
    void AdvanceSharingStreams();

    PacketScene packetScene;
    StageScene stageScene;  // the scene by item, for the stages
    LightTable lights;
    Camera camera;
    LaneStreams* streams;  // null: per-pixel streams
    PixelStreamKey pixelKey = {};
    int32_t rowLength = 0;
    SimdPath path;
    int32_t packetLanes;
    int32_t laneCount;
    LaneState lanes;
    LaneWords words;
    LaneOutcome outcome;
    LaneStarts starts;
    LaneRays rays;
    LaneHits hits;
    int32_t order[MAX_POOL_LANES];  // the waiting lanes, sorted for the query
    RayPacket packet;
    PacketHits packetHits;
    // Each lane's path's combinations, in the order the estimator's calls
    // were made: the first stepCount of its list. The room made when the
    // worker starts outlasts any path of the program's scene, so a sample
    // allocates nothing.
    std::vector<PathStep> steps[MAX_POOL_LANES];
    size_t stepCount[MAX_POOL_LANES];
};

// One sample for every pixel of columns x0 .. x1 - 1 and rows y0 .. y1 - 1,
// started in the tile walk's order (row by row, left to right), pixel (x, y)
// seen at u = (x + 0.5) pixelStep, v = (y + 0.5) pixelStep. Each sample's
// colour goes to deliver(sample, i, colour) as it ends in lane i; starting(x,
// y) hears of each pixel as its sample starts, some rounds before it ends.
template <typename Deliver, typename Starting>
void TracePixels(PacketTracer& tracer, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                 float pixelStep, Deliver deliver, Starting starting) {
    const int32_t width = x1 - x0;
    const int32_t total = width > 0 && y1 > y0 ? width * (y1 - y0) : 0;
    int32_t next = 0;
    int32_t alive = 0;
    // The next pixel into lane i, listed to start, or the lane left idle
    // when none is left.
    LaneStarts& starts = tracer.starts;
    auto refill = [&](int32_t i) {
        if (next == total) {
            tracer.lanes.phase[i] = LANE_IDLE;
            return false;
        }
        const int32_t k = starts.count++;
        starts.lane[k] = i;
        starts.x[k] = tracer.lanes.x[i] = x0 + next % width;
        starts.y[k] = tracer.lanes.y[i] = y0 + next / width;
        starting(starts.x[k], starts.y[k]);
        ++next;
        return true;
    };
    starts.count = 0;
    for (int32_t i = 0; i < tracer.laneCount; ++i) alive += refill(i);
    if (starts.count > 0) tracer.Start(pixelStep);
    while (alive > 0) {
        tracer.Query();
        tracer.Advance();
        // Ended lanes hand their colours over and take their next pixels in
        // lane order; which lanes end is a matter of chance, so they are
        // listed without a branch first.
        int32_t ended[MAX_POOL_LANES];
        int32_t endedCount = 0;
        for (int32_t i = 0; i < tracer.laneCount; ++i) {
            ended[endedCount] = i;
            endedCount += tracer.outcome.ended[i];
        }
        starts.count = 0;
        for (int32_t k = 0; k < endedCount; ++k) {
            const int32_t i = ended[k];
            deliver(EndedSample{tracer.lanes.x[i], tracer.lanes.y[i], tracer.lanes.drawsAtStart[i]},
                    i, tracer.Colour(i));
            if (!refill(i)) --alive;
        }
        if (starts.count > 0) tracer.Start(pixelStep);
    }
}

// The same, with nobody told of the starts.
template <typename Deliver>
void TracePixels(PacketTracer& tracer, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                 float pixelStep, Deliver deliver) {
    TracePixels(tracer, x0, x1, y0, y1, pixelStep, deliver, [](int32_t, int32_t) {});
}
