#pragma once

// Between the render context and its checkpoint: what a stopped render
// keeps, and how a started renderer takes it up again.

#include <cstdint>
#include <string>

#include "tools/checkpoint_file.h"

// The context's state after its last pass, as a checkpoint of a run from
// seed. With the shared generator and a single worker the words its stream
// reserved but has not drawn are handed back to the generator's state, so
// that a render resumed from it draws exactly the words the uninterrupted
// one would have. Per-pixel streams need no state: the next pass's are
// known from the seed and the pass count. Call between passes only.
Checkpoint CaptureCheckpoint(uint32_t seed);

// Puts a checkpoint's sums, counts, seed and generator into a renderer
// started with the checkpoint's random words, before its first pass, and
// brings the display buffer and the preview up to date with them.
void RestoreCheckpoint(const Checkpoint& checkpoint);

// The scene this program renders, as a checkpoint names it: a CRC-32 of its
// object tables and camera.
uint32_t SceneFingerprint();

// Why a checkpoint is not of this scene (to follow "the checkpoint 'F' "),
// or "". A version-1 file names none and is taken as this scene's.
std::string OtherScene(const Checkpoint& checkpoint);
