/*
 * Moves a render's state between the global renderContext and a Checkpoint, and ties the
 * checkpoint to its scene by a checksum. Capturing copies out the raw sums, the counts and the
 * random state; restoring copies them back and works out the display and preview again from the
 * sums, so neither is stored. Sums lie flat, three to a pixel: channel c of pixel i is at 3 * i +
 * c, so pixel 2's last is at 8. Restoring compares no scenes itself, so OtherScene has to be asked
 * first.
 */
#include "tools/render_checkpoint.h"

#include <atomic>
#include <vector>

#include "render/render_context.h"
#include "render/render_pass.h"
#include "render/tone_map.h"
#include "scene/scene_tables.h"

namespace {

void AppendBytes(std::vector<uint8_t>& bytes, const void* data, size_t size) {
    const uint8_t* first = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), first, first + size);
}

void AppendVector(std::vector<uint8_t>& bytes, const Vector3& v) {
    const float values[3] = {v.x, v.y, v.z};
    AppendBytes(bytes, values, sizeof values);
}

}  // namespace

uint32_t SceneFingerprint() {
    // The tables are records of 32-bit fields with no padding between them.
    std::vector<uint8_t> bytes;
    // The order of these appends is part of the fingerprint: moving one changes the checksum, and
    // checkpoints that name the old one are then refused.
    AppendBytes(bytes, RoomTable, sizeof RoomTable);
    AppendBytes(bytes, TallBlockTable, sizeof TallBlockTable);
    AppendBytes(bytes, GlassSphereTable, sizeof GlassSphereTable);
    AppendBytes(bytes, MirrorSphereTable, sizeof MirrorSphereTable);
    const Camera camera = StartupCamera();
    AppendVector(bytes, camera.eye);
    AppendVector(bytes, camera.target);
    AppendVector(bytes, camera.upHint);
    const float lens[5] = {camera.filmWidth, camera.filmHeight, camera.focalLength, camera.fNumber,
                           camera.focusDistance};
    AppendBytes(bytes, lens, sizeof lens);
    return Crc32(bytes.data(), bytes.size());
}

std::string OtherScene(const Checkpoint& checkpoint) {
    if (checkpoint.scene == 0 || checkpoint.scene == SceneFingerprint()) return "";
    return "is of another scene than this program renders (its scene's check is " +
           std::to_string(checkpoint.scene) + ", this program's " +
           std::to_string(SceneFingerprint()) + ")";
}

Checkpoint CaptureCheckpoint(uint32_t seed) {
    const RenderContext& context = renderContext;
    Checkpoint checkpoint;
    checkpoint.width = IMAGE_WIDTH;
    checkpoint.height = IMAGE_HEIGHT;
    checkpoint.passes = GetPassCount();
    checkpoint.snapshotExponent = context.snapshotExponent;
    checkpoint.seeds = {seed};
    checkpoint.randomMode = context.randomMode;
    checkpoint.scene = SceneFingerprint();
    checkpoint.hasGenerator = context.randomMode == RANDOM_SHARED;
    if (checkpoint.hasGenerator) checkpoint.generator = ReadGeneratorState(*context.generator);
    const RandomStream* stream = context.soleWorkerStream.load(std::memory_order_acquire);
    // The rewind works on the checkpoint's copy, so the live generator keeps its place. With no
    // sole stream the state stays as read, past any words reserved but not drawn.
    if (checkpoint.hasGenerator && stream != nullptr) {
        const uint32_t* undrawn = nullptr;
        const int32_t count = stream->Undrawn(undrawn);
        // Should it fail, the words are skipped, as with several workers: the
        // resumed picture is as good, only not the same bits.
        RewindOverUndrawn(checkpoint.generator, undrawn, count);
    }
    checkpoint.sums.resize(size_t{3} * PIXEL_COUNT);
    for (int32_t i = 0; i < PIXEL_COUNT; ++i) {
        for (int32_t c = 0; c < 3; ++c) checkpoint.sums[3 * i + c] = context.accumulation[i][c];
    }
    return checkpoint;
}

// The checkpoint must hold at least one seed and 3 * PIXEL_COUNT sums.
void RestoreCheckpoint(const Checkpoint& checkpoint) {
    RenderContext& context = renderContext;
    for (int32_t i = 0; i < PIXEL_COUNT; ++i) {
        for (int32_t c = 0; c < 3; ++c) context.accumulation[i][c] = checkpoint.sums[3 * i + c];
    }
    context.passCount = static_cast<float>(checkpoint.passes);
    context.snapshotExponent = checkpoint.snapshotExponent;
    SeedRenderer(checkpoint.seeds[0]);
    // Written after seeding, so the saved position is what remains whatever seeding does to the
    // generator.
    if (checkpoint.hasGenerator) WriteGeneratorState(*context.generator, checkpoint.generator);
    // Comes last because it reads the restored sums and pass count.
    NormaliseAndToneMap(context.accumulation, context.display, context.preview, PIXEL_COUNT,
                        context.passCount);
}
