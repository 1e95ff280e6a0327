// kirune-batch: the renderer without a window. It starts the renderer as the
// window does, runs the given number of passes, writes the same snapshots
// (1.bmp, 2.bmp, 4.bmp, ...) and tears the renderer down again, showing its
// progress on the terminal. A stop request (stop_request.h) ends the run
// early, after the pass under way. "kirune-batch merge" adds up the
// checkpoints of renders made with different seeds.

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "render/file_output.h"
#include "render/render_context.h"
#include "render/render_pass.h"
#include "tools/batch_merge.h"
#include "tools/batch_options.h"
#include "tools/batch_output.h"
#include "tools/batch_progress.h"
#include "tools/exr_output.h"
#include "tools/program_options.h"
#include "tools/render_checkpoint.h"
#include "tools/stop_request.h"

namespace {

// Stopped on request: 128 plus the signal's number, as a shell reports a
// program the signal ended, but reached by a clean exit.
constexpr int EXIT_STOPPED_BASE = 128;

const char* RandomModeName(RandomMode mode) {
    return mode == RANDOM_PIXEL ? "pixel" : "shared";
}

// The checkpoint to go on from, refused with the reason when it cannot be.
bool LoadResumed(const std::string& file, const BatchOptions& options, Checkpoint& checkpoint) {
    const int64_t passes = options.passes;
    std::string reason = ReadCheckpoint(file.c_str(), checkpoint);
    if (reason.empty()) reason = OtherScene(checkpoint);
    if (reason.empty() && (checkpoint.seeds.size() != 1 ||
                           (checkpoint.randomMode == RANDOM_SHARED && !checkpoint.hasGenerator))) {
        reason = "was merged from several renders, so it has no one generator to go on with";
    }
    if (reason.empty() && options.rngGiven && options.rng != checkpoint.randomMode) {
        reason = std::string("was rendered with --rng ") + RandomModeName(checkpoint.randomMode) +
                 ", and a render goes on with the random words it began with; leave out --rng " +
                 RandomModeName(options.rng);
    }
    if (reason.empty() && checkpoint.passes >= passes) {
        reason = "already holds " + std::to_string(checkpoint.passes) +
                 " passes; --passes is the total to reach and must be more";
    }
    if (reason.empty()) return true;
    std::fprintf(stderr, "%s: the checkpoint '%s' %s\n", PROGRAM, file.c_str(), reason.c_str());
    return false;
}

// The display buffer as OpenEXR; false, with the reason told, when not written.
bool SaveExr(const std::string& file) {
    const std::string problem = WriteExr(file.c_str(), renderContext.display);
    if (problem.empty()) return true;
    std::fprintf(stderr, "%s: could not write '%s': %s\n", PROGRAM, file.c_str(), problem.c_str());
    return false;
}

int RunRender(const BatchOptions& options) {
    // Files named on the command line are where the user started it, not
    // in the output directory that becomes the current one.
    const std::string resume = AbsolutePath(options.resume);
    const std::string exr = AbsolutePath(options.exr);
    const std::string checkpointFile =
        AbsolutePath(options.checkpoint.empty() ? options.resume : options.checkpoint);

    Checkpoint resumed;
    if (!resume.empty() && !LoadResumed(resume, options, resumed)) return EXIT_USAGE;
    const uint32_t seed = resume.empty() ? options.seed : resumed.seeds[0];
    const RandomMode mode = resume.empty() ? options.rng : resumed.randomMode;

    // Under a file-size limit a snapshot write should fail with EFBIG, which
    // the writer handles, rather than end the program by signal.
    FailWritesPastSizeLimit();
    ListenForStopRequests();
    const char* dir = options.dir.empty() ? nullptr : options.dir.c_str();
    if (!EnterOutputDirectory(dir)) return 1;
    const char* where = dir != nullptr ? dir : ".";

    if (StartupRenderer(options.workers, mode) != 0) {
        std::fprintf(stderr, "%s: could not start the worker threads\n", PROGRAM);
        ShutdownRenderer();
        return 1;
    }
    renderContext.snapshotFormat = options.format;
    if (!resume.empty()) {
        RestoreCheckpoint(resumed);
    } else if (seed != 0) {
        SeedRenderer(seed);
    }

    Progress progress;
    progress.terminal = isatty(STDERR_FILENO) != 0;
    progress.first = GetPassCount();
    progress.total = options.passes;
    progress.start = Progress::Clock::now();
    progress.lastShown = progress.start;

    SnapshotLog snapshots;
    snapshots.where = where;
    snapshots.format = options.format;
    snapshots.failuresSeen = renderContext.failedSnapshotCount;
    int64_t done = 0;
    bool lastPassSaved = false;
    while (GetPassCount() < options.passes && StopRequest() == 0) {
        const int32_t exponent = renderContext.snapshotExponent;
        RenderPass();
        ++done;
        lastPassSaved = renderContext.snapshotExponent != exponent;
        if (lastPassSaved) {
            progress.ClearLine();
            snapshots.Scheduled(GetPassCount());
        }
        progress.Show(GetPassCount());
    }
    const double elapsed = progress.Elapsed();
    progress.ClearLine();
    // The last pass is kept even when it is no power of two, or up to half
    // of the work would be in no file.
    if (done > 0 && !lastPassSaved) snapshots.Extra(GetPassCount());
    int32_t failures = snapshots.failures;
    // Stopped before its first pass a render has nothing to save.
    const bool anyPass = GetPassCount() > 0;
    if (!checkpointFile.empty() && anyPass) {
        errno = 0;
        if (WriteCheckpoint(checkpointFile.c_str(), CaptureCheckpoint(seed)) == 0) {
            failures += 1;
            std::fprintf(stderr, "%s: could not write the checkpoint '%s': %s\n", PROGRAM,
                         checkpointFile.c_str(),
                         errno != 0 ? std::strerror(errno) : "unknown error");
        }
    }
    if (!exr.empty() && anyPass && !SaveExr(exr)) failures += 1;
    const int64_t reached = GetPassCount();
    ShutdownRenderer();

    // A request after the last pass stopped nothing: the run is complete.
    const int stoppedBy = reached < options.passes ? StopRequest() : 0;
    if (stoppedBy != 0) {
        std::fprintf(stderr, "%s: stopped by %s after pass %lld of %lld\n", PROGRAM,
                     StopRequestName(stoppedBy), static_cast<long long>(reached),
                     static_cast<long long>(options.passes));
    }
    std::fprintf(stderr, "%lld passes in %.2f s (%.2f passes/s), ", static_cast<long long>(done),
                 elapsed, elapsed > 0.0 ? static_cast<double>(done) / elapsed : 0.0);
    if (snapshots.newest.empty()) {
        std::fprintf(stderr, "no snapshot written in %s\n", where);
    } else {
        std::fprintf(stderr, "newest snapshot %s\n", snapshots.newest.c_str());
    }
    if (snapshots.failures != 0) {
        std::fprintf(stderr, "%s: %d snapshot%s could not be written\n", PROGRAM,
                     snapshots.failures, snapshots.failures == 1 ? "" : "s");
    }
    if (stoppedBy != 0) return EXIT_STOPPED_BASE + stoppedBy;
    return failures != 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "merge") == 0) {
        MergeOptions options;
        const int parsed = ParseMergeOptions(argc - 1, argv + 1, options, std::cout, std::cerr);
        if (parsed != KEEP_GOING) return parsed;
        return RunMerge(options);
    }
    BatchOptions options;
    const int parsed = ParseBatchOptions(argc, argv, options, std::cout, std::cerr);
    if (parsed != KEEP_GOING) return parsed;
    return RunRender(options);
}
