#pragma once

// Between the render context and its checkpoint: what a stopped render
// keeps, and how a started renderer takes it up again.

#include <cstdint>

#include "tools/checkpoint_file.h"

// The context's state after its last pass, as a checkpoint of a run from
// seed. With a single worker the words its stream reserved but has not
// drawn are handed back to the generator's state, so that a render resumed
// from it draws exactly the words the uninterrupted one would have. Call
// between passes only.
Checkpoint CaptureCheckpoint(uint32_t seed);

// Puts a checkpoint's sums, counts and generator into a started renderer
// before its first pass, and brings the display buffer and the preview up to
// date with them.
void RestoreCheckpoint(const Checkpoint& checkpoint);
