#pragma once

// The window program's command line. Without options it runs exactly as it
// always has: two workers, the snapshots in the current directory.

#include <cstdint>
#include <iosfwd>
#include <string>

#include "render/render_context.h"

struct WindowOptions {
    std::string dir;  // empty: the current directory
    int32_t workers = WORKER_COUNT;
    RandomMode rng = RANDOM_SHARED;  // by the workers unless given
};

// KEEP_GOING (see tools/program_options.h) when the window should open,
// else the exit status, the texts written to out or err.
int ParseWindowOptions(int argc, const char* const* argv, WindowOptions& options, std::ostream& out,
                       std::ostream& err);
