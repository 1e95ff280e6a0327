#pragma once

// The generator's whole state as plain data, for saving a render and going
// on with it later. Everything outside the generator reads and writes its
// state through this pair of functions, so a change of the generator's own
// layout touches only them.

#include <cstdint>

#include "sampling/mersenne_twister.h"
#include "sampling/random_stream.h"

struct GeneratorState {
    uint32_t words[MersenneTwister::N];  // untempered, as the generator holds them
    int32_t index;                       // the next word to temper; 624: regenerate first
};

// Call only while no thread draws.
GeneratorState ReadGeneratorState(const MersenneTwister& generator);
void WriteGeneratorState(MersenneTwister& generator, const GeneratorState& state);

// The most undrawn words RewindOverUndrawn takes: a stream's largest block.
inline constexpr int32_t MAX_UNDRAWN = RandomStream::MAX_BLOCK;

// A thread's stream reserves words ahead of its draws; when a render stops,
// the words it reserved but has not drawn belong to no sample yet. This
// gives the state from which the generator hands out exactly those words
// again, and after them what it would have handed out next: the state as it
// was count words earlier. undrawn holds the last count words the generator
// gave out, tempered, in order. Going back past the start of the state's
// block needs the block before it, which the undrawn words and the
// regeneration run backwards give. False, with state unchanged, when the
// words cannot be the last the generator gave out from this state, or when
// count is beyond MAX_UNDRAWN.
bool RewindOverUndrawn(GeneratorState& state, const uint32_t* undrawn, int32_t count);
