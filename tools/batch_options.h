#pragma once

// kirune-batch's command line.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "render/render_context.h"

// The pass counter is a float: it counts whole passes exactly up to 2^24.
inline constexpr int64_t MAX_PASSES = 16777216;

struct BatchOptions {
    int64_t passes = 0;  // 0: not given
    std::string dir;     // empty: the current directory
    int32_t workers = WORKER_COUNT;
};

// KEEP_GOING (see program_options.h) when options holds a run to make, else
// the exit status, the texts written to out or err.
int ParseBatchOptions(int argc, const char* const* argv, BatchOptions& options, std::ostream& out,
                      std::ostream& err);
