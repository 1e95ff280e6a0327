// The generator's loops, sixteen words at a time, compiled for AVX-512 and
// called only where the processor has it.

#include "sampling/mersenne_twister_kernel.h"

void RegenerateStateAvx512(uint32_t* state) {
    RegenerateWords<16>(state);
}

void TemperWordsAvx512(uint32_t* words, int32_t count) {
    TemperRun<16>(words, count);
}
