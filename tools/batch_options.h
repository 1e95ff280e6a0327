#pragma once

// kirune-batch's command lines: a render, and the merge of checkpoints.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "render/render_context.h"
#include "render/snapshot.h"

// The pass counter is a float: it counts whole passes exactly up to 2^24.
inline constexpr int64_t MAX_PASSES = 16777216;

struct BatchOptions {
    int64_t passes = 0;  // 0: not given
    std::string dir;     // empty: the current directory
    int32_t workers = WORKER_COUNT;
    uint32_t seed = 0;
    RandomMode rng = RANDOM_SHARED;  // by the workers, or a resumed checkpoint's, unless given
    bool rngGiven = false;
    std::string checkpoint;  // empty: none written (with resume: the resumed file)
    std::string resume;      // empty: a new render
    std::string exr;         // empty: none written
    SnapshotFormat format = SNAPSHOT_BMP;
};

struct MergeOptions {
    std::string out;
    std::vector<std::string> inputs;
    std::string dir;
    std::string exr;
    SnapshotFormat format = SNAPSHOT_BMP;
};

// KEEP_GOING (see program_options.h) when options holds a run to make, else
// the exit status, the texts written to out or err.
int ParseBatchOptions(int argc, const char* const* argv, BatchOptions& options, std::ostream& out,
                      std::ostream& err);

// The same for "kirune-batch merge ...": argv[0] is "merge".
int ParseMergeOptions(int argc, const char* const* argv, MergeOptions& options, std::ostream& out,
                      std::ostream& err);
