#include "tools/batch_merge.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "render/render_context.h"
#include "render/tone_map.h"
#include "tools/batch_output.h"
#include "tools/checkpoint_file.h"
#include "tools/exr_output.h"
#include "tools/program_options.h"
#include "tools/render_checkpoint.h"

namespace {

// The inputs in the order they are added: by their smallest seed, which no
// two share. Float sums depend on the order of the additions, so any order
// of the command line gives the same bytes. "" when they can be added up,
// else why not.
std::string AddingOrder(const std::vector<std::string>& inputs, std::vector<std::string>& order) {
    std::map<uint32_t, std::string> seedsSeen;  // each seed and the input it came from
    std::map<uint32_t, std::string> bySmallestSeed;
    for (const std::string& input : inputs) {
        Checkpoint checkpoint;
        std::string reason = ReadCheckpoint(input.c_str(), checkpoint);
        if (reason.empty()) reason = OtherScene(checkpoint);
        if (!reason.empty()) return "the checkpoint '" + input + "' " + reason;
        for (uint32_t seed : checkpoint.seeds) {
            const auto [seen, added] = seedsSeen.emplace(seed, input);
            if (!added) {
                return "'" + seen->second + "' and '" + input + "' were both rendered from seed " +
                       std::to_string(seed) +
                       ", so their samples are the same; render again with another --seed";
            }
        }
        bySmallestSeed[*std::min_element(checkpoint.seeds.begin(), checkpoint.seeds.end())] = input;
    }
    for (const auto& [seed, input] : bySmallestSeed) order.push_back(input);
    return "";
}

// Why the inputs cannot be added up, or "".
std::string Add(const std::vector<std::string>& inputs, Checkpoint& merged) {
    std::vector<std::string> order;
    const std::string unordered = AddingOrder(inputs, order);
    if (!unordered.empty()) return unordered;
    // Per-pixel streams only if every input has them.
    merged.randomMode = RANDOM_PIXEL;
    merged.scene = SceneFingerprint();
    for (const std::string& input : order) {
        Checkpoint checkpoint;
        // Read a second time, so that only two pictures' sums are held at once.
        const std::string reason = ReadCheckpoint(input.c_str(), checkpoint);
        if (!reason.empty()) return "the checkpoint '" + input + "' " + reason;
        if (checkpoint.randomMode != RANDOM_PIXEL) merged.randomMode = RANDOM_SHARED;
        if (merged.sums.empty()) {
            merged.width = checkpoint.width;
            merged.height = checkpoint.height;
            merged.sums.assign(checkpoint.sums.size(), 0.0f);
        }
        for (size_t i = 0; i < merged.sums.size(); ++i) merged.sums[i] += checkpoint.sums[i];
        merged.passes += checkpoint.passes;
        merged.seeds.insert(merged.seeds.end(), checkpoint.seeds.begin(), checkpoint.seeds.end());
    }
    if (merged.passes > MAX_PASSES) {
        return "together they hold " + std::to_string(merged.passes) + " passes, more than the " +
               std::to_string(MAX_PASSES) + " a picture can count";
    }
    // Which snapshot would come next, as in a render that had made them all.
    merged.snapshotExponent = SnapshotExponentAfter(merged.passes);
    return "";
}

}  // namespace

int RunMerge(const MergeOptions& options) {
    Checkpoint merged;
    const std::string reason = Add(options.inputs, merged);
    if (!reason.empty()) {
        std::fprintf(stderr, "%s merge: %s\n", PROGRAM, reason.c_str());
        return EXIT_USAGE;
    }
    // Resolved after EnterOutputDirectory, a relative name would land in --dir instead of where
    // the command was typed.
    const std::string out = AbsolutePath(options.out);
    const std::string exr = AbsolutePath(options.exr);
    const char* dir = options.dir.empty() ? nullptr : options.dir.c_str();
    if (!EnterOutputDirectory(dir)) return 1;
    const char* where = dir != nullptr ? dir : ".";

    int failures = 0;
    errno = 0;
    // 0 means failure here. The other outputs are still tried, and the exit status becomes 1 at
    // the end.
    if (WriteCheckpoint(out.c_str(), merged) == 0) {
        failures += 1;
        std::fprintf(stderr, "%s merge: could not write the checkpoint '%s': %s\n", PROGRAM,
                     out.c_str(), errno != 0 ? std::strerror(errno) : "unknown error");
    }
    // The picture through the same averaging and tone map as a render's.
    RenderContext& context = renderContext;
    // The sums lie three to a pixel: channel 1 of pixel 2 is element 3 * 2 + 1 = 7.
    for (int32_t i = 0; i < PIXEL_COUNT; ++i) {
        for (int32_t c = 0; c < 3; ++c) context.accumulation[i][c] = merged.sums[3 * i + c];
    }
    context.passCount = static_cast<float>(merged.passes);
    // The snapshot is taken from preview and the OpenEXR picture from display, so both must come
    // after this call.
    NormaliseAndToneMap(context.accumulation, context.display, context.preview, PIXEL_COUNT,
                        context.passCount);
    SnapshotLog snapshots;
    snapshots.where = where;
    snapshots.format = options.format;
    snapshots.Extra(static_cast<int32_t>(merged.passes));
    failures += snapshots.failures;
    if (!exr.empty()) {
        const std::string problem = WriteExr(exr.c_str(), context.display);
        if (!problem.empty()) {
            failures += 1;
            std::fprintf(stderr, "%s merge: could not write '%s': %s\n", PROGRAM, exr.c_str(),
                         problem.c_str());
        }
    }

    std::fprintf(stderr, "%lld passes from %zu checkpoints, seeds",
                 static_cast<long long>(merged.passes), options.inputs.size());
    for (uint32_t seed : merged.seeds) std::fprintf(stderr, " %u", seed);
    if (snapshots.newest.empty()) {
        std::fprintf(stderr, "; no snapshot written\n");
    } else {
        std::fprintf(stderr, "; snapshot %s\n", snapshots.newest.c_str());
    }
    return failures != 0 ? 1 : 0;
}
