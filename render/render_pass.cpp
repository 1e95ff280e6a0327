#include "render/render_pass.h"

#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "render/render_context.h"
#include "render/snapshot.h"
#include "render/tone_map.h"

namespace {

constexpr int32_t POLL_MS = 10;  // the pause of a call that cannot pass

// The float counter counts whole passes exactly up to 2^24. One more would
// round back to 2^24, and every later average would divide a growing sum by
// a count that no longer grows, so the picture would brighten without end.
constexpr float LAST_COUNTABLE_PASS = 16777216.0f;

constexpr TileJob QUADRANTS[TILE_COUNT] = {
    {0, 256, 0, 256},      // top left
    {256, 512, 0, 256},    // top right
    {0, 256, 256, 512},    // bottom left
    {256, 512, 256, 512},  // bottom right
};

// Small tile i, row by row from the top left.
TileJob SmallTile(int32_t i) {
    const int32_t x0 = i % SMALL_TILE_COLUMNS * SMALL_TILE_SIZE;
    const int32_t y0 = i / SMALL_TILE_COLUMNS * SMALL_TILE_SIZE;
    return {x0, x0 + SMALL_TILE_SIZE, y0, y0 + SMALL_TILE_SIZE};
}

void RecordFailedSnapshot(RenderContext& context, const char* fileName, int error) {
    context.failedSnapshotCount += 1;
    std::snprintf(context.lastFailedSnapshot, sizeof context.lastFailedSnapshot, "%s", fileName);
    context.lastFailedSnapshotError = error;
}

}  // namespace

int32_t RenderPass() {
    RenderContext& context = renderContext;
    // Without workers nothing can be traced, and past the last pass that can
    // be counted the picture stays as it is. Either way the call pauses as
    // long as a pass's own wait would, so a loop that keeps calling does not
    // spin a core and still handles its events in between.
    if (context.pool == nullptr || context.passCount >= LAST_COUNTABLE_PASS) {
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
        return 0;
    }

    context.passCount += 1.0f;

    // The tiles are rewritten every pass while no slot is busy, so no worker
    // reads them as they change. Every slot is free at this point (the last
    // pass waited for that), and the table holds every tile of a pass, so
    // each submission finds one.
    if (CutsIntoSmallTiles(context.pool->threadCount)) {
        // A table that holds every tile: the pool CreateRenderPool makes.
        assert(context.pool->slotCount >= SMALL_TILE_COUNT);
        for (int32_t i = 0; i < SMALL_TILE_COUNT; ++i) context.smallTileJobs[i] = SmallTile(i);
        for (int32_t i = 0; i < SMALL_TILE_COUNT; ++i)
            context.pool->Submit(&context.smallTileJobs[i]);
    } else {
        for (int32_t i = 0; i < TILE_COUNT; ++i) context.tileJobs[i] = QUADRANTS[i];
        for (int32_t i = 0; i < TILE_COUNT; ++i) context.pool->Submit(&context.tileJobs[i]);
    }
    context.pool->WaitUntilIdle();

    NormaliseAndToneMap(context.accumulation, context.display, context.preview, PIXEL_COUNT,
                        context.passCount);

    const int32_t n = GetPassCount();
    if (!SnapshotDue(n, context.snapshotExponent)) return 0;

    char fileName[SNAPSHOT_NAME_LENGTH];
    FormatSnapshotName(fileName, sizeof fileName, n, context.snapshotFormat);
    errno = 0;
    if (WriteSnapshotAs(context.snapshotFormat, fileName, context.preview) == 0) {
        RecordFailedSnapshot(context, fileName, errno);
    }
    // Moves on either way: a snapshot that failed is not tried again.
    context.snapshotExponent += 1;
    return 0;
}

int32_t GetPassCount() {
    return static_cast<int32_t>(static_cast<double>(renderContext.passCount) + 0.5);
}

const uint8_t* GetPreviewImage() {
    return renderContext.preview[0];
}
