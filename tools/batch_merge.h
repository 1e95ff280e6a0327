#pragma once

// "kirune-batch merge": the checkpoints of renders with different seeds
// added into one, as if one render had made all their passes.

#include "tools/batch_options.h"

// The exit status: 0, 1 when a file could not be written, 2 when the inputs
// cannot be merged (nothing is written then).
int RunMerge(const MergeOptions& options);
