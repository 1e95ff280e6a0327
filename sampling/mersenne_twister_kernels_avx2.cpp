// The generator's loops, eight words at a time, compiled for AVX2 and called
// only where the processor has it.

#include "sampling/mersenne_twister_kernel.h"

void RegenerateStateAvx2(uint32_t* state) {
    RegenerateWords<8>(state);
}

void TemperWordsAvx2(uint32_t* words, int32_t count) {
    TemperRun<8>(words, count);
}
