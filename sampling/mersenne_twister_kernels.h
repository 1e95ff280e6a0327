#pragma once

// The two loops of MT19937 that touch many words at once, the regeneration of
// the whole state and the tempering of a run of drawn words, on each SIMD path
// of the renderer (one word at a time for the scalar one, then 4, 8 or 16).
// Every path gives exactly the words of the scalar one; they differ only in
// speed. The caller passes a path the processor has (SimdPathAvailable).

#include <cstdint>

#include "simd/simd_path.h"

// Regenerates all 624 words in place, in increasing position, exactly as the
// reference does: from position 227 on, the partner word 397 places ahead
// (mod 624) is one already regenerated in this same regeneration.
void RegenerateState(uint32_t* state, SimdPath path);

// Tempers count words in place.
void TemperWords(uint32_t* words, int32_t count, SimdPath path);
