/*
 * Copies the render state between the global renderContext and a Checkpoint, in both directions.
 * Sums, pass count, snapshot exponent and generator belong together: restoring some without the
 * others would give a wrong average or repeat random words already used.
 */
#include "tools/render_checkpoint.h"

#include <atomic>

#include "render/render_context.h"
#include "render/render_pass.h"
#include "render/tone_map.h"

Checkpoint CaptureCheckpoint(uint32_t seed) {
    const RenderContext& context = renderContext;
    Checkpoint checkpoint;
    checkpoint.width = IMAGE_WIDTH;
    checkpoint.height = IMAGE_HEIGHT;
    checkpoint.passes = GetPassCount();
    checkpoint.snapshotExponent = context.snapshotExponent;
    checkpoint.seeds = {seed};
    checkpoint.hasGenerator = true;
    checkpoint.generator = ReadGeneratorState(*context.generator);
    // The stream takes words from the generator ahead of need, so the state just read may be past
    // the last word used. Rewinding puts the unused ones back.
    if (const RandomStream* stream = context.soleWorkerStream.load(std::memory_order_acquire)) {
        const uint32_t* undrawn = nullptr;
        const int32_t count = stream->Undrawn(undrawn);
        // Should it fail, the words are skipped, as with several workers: the
        // resumed picture is as good, only not the same bits.
        RewindOverUndrawn(checkpoint.generator, undrawn, count);
    }
    checkpoint.sums.resize(size_t{3} * PIXEL_COUNT);
    for (int32_t i = 0; i < PIXEL_COUNT; ++i) {
        // Pixels are packed three floats each, so green of pixel 2 is at 3 * 2 + 1 = 7.
        for (int32_t c = 0; c < 3; ++c) checkpoint.sums[3 * i + c] = context.accumulation[i][c];
    }
    return checkpoint;
}

void RestoreCheckpoint(const Checkpoint& checkpoint) {
    RenderContext& context = renderContext;
    for (int32_t i = 0; i < PIXEL_COUNT; ++i) {
        for (int32_t c = 0; c < 3; ++c) context.accumulation[i][c] = checkpoint.sums[3 * i + c];
    }
    context.passCount = static_cast<float>(checkpoint.passes);
    context.snapshotExponent = checkpoint.snapshotExponent;
    WriteGeneratorState(*context.generator, checkpoint.generator);
    // This comes last because it works from the sums and the pass count restored above.
    NormaliseAndToneMap(context.accumulation, context.display, context.preview, PIXEL_COUNT,
                        context.passCount);
}
