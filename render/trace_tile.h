#pragma once

// A worker's job: one sample for every pixel of a tile, added into the
// accumulation buffer.

#include <cassert>
#include <cstdint>
#include <memory>

#include "math/vector.h"
#include "render/image_size.h"
#include "render/tile_job.h"
#include "render/worker_pool.h"
#include "sampling/philox.h"
#include "sampling/random_stream.h"
#include "transport/packet_lane.h"

// 1 / 512: u and v of a pixel centre, (i + 0.5) / 512, are exact in single precision.
inline constexpr float PIXEL_STEP = 0.001953125f;

// Walks the tile row by row, left to right within a row, and adds
// samplePixel(u, v) -> Vector3 into r, g, b of each pixel's cell; the fourth
// float of a cell is never touched. u grows with the column, v with the row.
// What the walks assert: a tile is empty or lies inside the image.
inline bool EmptyOrInsideTheImage(const TileJob& job) {
    return job.x0 >= job.x1 || job.y0 >= job.y1 ||
           (job.x0 >= 0 && job.x1 <= IMAGE_WIDTH && job.y0 >= 0 && job.y1 <= IMAGE_HEIGHT);
}

// startPixel(x, y) hears of each pixel just before its sample.
template <typename SamplePixelFunction, typename StartPixelFunction>
void WalkTile(const TileJob& job, float (*accumulation)[4], SamplePixelFunction samplePixel,
              StartPixelFunction startPixel) {
    assert(EmptyOrInsideTheImage(job));
    for (int32_t y = job.y0; y < job.y1; ++y) {
        const float v = (static_cast<float>(y) + 0.5f) * PIXEL_STEP;
        for (int32_t x = job.x0; x < job.x1; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) * PIXEL_STEP;
            startPixel(x, y);
            const Vector3 colour = samplePixel(u, v);
            float* cell = accumulation[y * IMAGE_WIDTH + x];
            cell[0] += colour.x;
            cell[1] += colour.y;
            cell[2] += colour.z;
        }
    }
}

template <typename SamplePixelFunction>
void WalkTile(const TileJob& job, float (*accumulation)[4], SamplePixelFunction samplePixel) {
    WalkTile(job, accumulation, samplePixel, [](int32_t, int32_t) {});
}

// The per-pixel streams of the pass under way: renderContext's seed and
// pass, pixel (x, y) being number y IMAGE_WIDTH + x.
PixelStreamKey ContextPixelKey();

// The renderer's tile: a camera ray through each pixel centre, its colour
// from TraceRadiance at depth 0, into renderContext.accumulation. A
// per-pixel stream starts each pixel's own stream of the pass.
void TraceTile(const TileJob& job, RandomStream& random);

// One worker of several: a tile traced a pool of pixels at a time by the
// worker's packet tracer, each sample's colour added into its cell as
// WalkTile adds it.
struct PacketTracer;
void TraceTileInPackets(const TileJob& job, PacketTracer& tracer);

// A worker's packet tracer over renderContext's scene, lights and camera, on
// the chosen SIMD path with a pool of the size given, its lanes drawing
// through streams (ContextTracerLanes of them); null for a scene too large
// for its tables, which a worker then traces with TraceTile.
class LaneStreams;
int32_t ContextTracerLanes(PoolSize pool);
std::unique_ptr<PacketTracer> MakeContextTracer(LaneStreams& streams, PoolSize pool);
// The same with per-pixel streams.
std::unique_ptr<PacketTracer> MakeContextTracer(PoolSize pool);

// What the renderer's workers run: alone, RunWorker over TraceTile, drawing
// from one RandomStream of renderContext.generator for the thread's whole
// life; one of several, RunWorker over the packet tracer, a stream a lane.
// With per-pixel streams, however many, the packet tracer.
int32_t WorkerThreadProc(WorkerPool* pool);
