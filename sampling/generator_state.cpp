#include "sampling/generator_state.h"

#include <cstring>

namespace {

constexpr int32_t N = MersenneTwister::N;
constexpr int32_t M = MersenneTwister::M;
constexpr uint32_t UPPER_MASK = 0x80000000u;
constexpr uint32_t LOWER_MASK = 0x7fffffffu;
constexpr uint32_t TWIST = 0x9908b0dfu;

// The tempering undone: each of its four steps is invertible on its own.
uint32_t Untemper(uint32_t y) {
    y ^= y >> 18;
    y ^= (y << 15) & 0xefc60000u;
    uint32_t x = y;
    for (int i = 0; i < 4; ++i) x = y ^ ((x << 7) & 0x9d2c5680u);
    y = x;
    for (int i = 0; i < 3; ++i) x = y ^ (x >> 11);
    return x;
}

// The word the twist combined: new = partner ^ (y >> 1) ^ (y odd ? TWIST : 0).
// y >> 1 has its top bit clear and TWIST has it set, so the top bit of
// new ^ partner says whether y was odd.
uint32_t CombinedWord(uint32_t word, uint32_t partner) {
    uint32_t t = word ^ partner;
    if ((t & UPPER_MASK) != 0) return ((t ^ TWIST) << 1) | 1u;
    return t << 1;
}

// The block before next: the regeneration, which runs in place and in
// increasing position, undone. Word k of the new block combined the top bit
// of old word k with the low 31 bits of old word k + 1, its partner being
// old word k + 397 for k < 227 and new word k - 227 after that. So the
// combined words from 227 up give the old words 227..623 and the low bits of
// 228..623, from which those below 227 follow. The low 31 bits of old word 0
// enter nothing of the new block and are lost; they are set to 0, which is
// harmless once word 0 of that block has been drawn.
void UndoRegeneration(const uint32_t* next, uint32_t* previous) {
    uint32_t combined[N];
    for (int32_t k = N - M; k < N; ++k) combined[k] = CombinedWord(next[k], next[k - (N - M)]);
    for (int32_t k = N - M; k < N; ++k) {
        previous[k] = (combined[k] & UPPER_MASK) | (combined[k - 1] & LOWER_MASK);
    }
    // Word 227's low bits come from combined word 226, found below.
    for (int32_t k = N - M - 1; k >= 0; --k) {
        combined[k] = CombinedWord(next[k], previous[k + M]);
    }
    previous[N - M] = (combined[N - M] & UPPER_MASK) | (combined[N - M - 1] & LOWER_MASK);
    for (int32_t k = 1; k < N - M; ++k) {
        previous[k] = (combined[k] & UPPER_MASK) | (combined[k - 1] & LOWER_MASK);
    }
    previous[0] = combined[0] & UPPER_MASK;
}

}  // namespace

GeneratorState ReadGeneratorState(const MersenneTwister& generator) {
    GeneratorState state;
    std::memcpy(state.words, generator.state, sizeof state.words);
    state.index = generator.index;
    return state;
}

void WriteGeneratorState(MersenneTwister& generator, const GeneratorState& state) {
    std::memcpy(generator.state, state.words, sizeof state.words);
    generator.index = state.index;
}

namespace {

// The state count words before now, or false when the words cannot tell it.
bool GoBack(const GeneratorState& now, const uint32_t* undrawn, int32_t count,
            GeneratorState& rewound) {
    if (count <= now.index) {
        rewound = now;  // still in the block the generator holds
        rewound.index -= count;
        return true;
    }
    // Back over `blocks` block starts, to word `first` of that block. Every
    // block after it up to the held one is undrawn in full, so the block
    // right after it is known exactly from the words.
    const int32_t before = count - now.index;  // undrawn words ahead of the held block
    const int32_t blocks = (before + N - 1) / N;
    const int32_t first = blocks * N - before;
    uint32_t after[N];
    if (blocks == 1) {
        std::memcpy(after, now.words, sizeof after);
    } else {
        for (int32_t k = 0; k < N; ++k) after[k] = Untemper(undrawn[N - first + k]);
    }
    UndoRegeneration(after, rewound.words);
    // Where word 0 is undrawn too, its lost bits come from the words.
    if (first == 0) rewound.words[0] = Untemper(undrawn[0]);
    rewound.index = first;
    return true;
}

}  // namespace

bool RewindOverUndrawn(GeneratorState& state, const uint32_t* undrawn, int32_t count) {
    if (count == 0) return true;
    if (count < 0 || count > MAX_UNDRAWN || state.index < 0 || state.index > N) return false;
    GeneratorState rewound;
    if (!GoBack(state, undrawn, count, rewound)) return false;
    // Drawn forward again, the rewound state must give exactly the undrawn
    // words and end where the generator is now.
    MersenneTwister check;
    WriteGeneratorState(check, rewound);
    for (int32_t i = 0; i < count; ++i) {
        if (check.NextU32() != undrawn[i]) return false;
    }
    const GeneratorState end = ReadGeneratorState(check);
    if (end.index != state.index || std::memcmp(end.words, state.words, sizeof end.words) != 0) {
        return false;
    }
    state = rewound;
    return true;
}
