#pragma once

// What the sampling tests feed the generator with: the reference sequence of
// the standard library's MT19937, and a generator made to hand out chosen
// words next.

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "sampling/mersenne_twister.h"

// The first count words of the reference MT19937 for the seed.
inline std::vector<uint32_t> ReferenceWords(uint32_t seed, size_t count) {
    std::mt19937 reference(seed);
    std::vector<uint32_t> words(count);
    for (uint32_t& word : words) word = static_cast<uint32_t>(reference());
    return words;
}

// Undoes the generator's tempering, so a word stored untempered in the state
// comes out as itself.
inline uint32_t Untemper(uint32_t y) {
    y ^= y >> 18;
    y ^= (y << 15) & 0xefc60000u;
    uint32_t x = y;
    for (int i = 0; i < 4; ++i) x = y ^ ((x << 7) & 0x9d2c5680u);
    y = x;
    for (int i = 0; i < 3; ++i) x = y ^ (x >> 11);
    return x;
}

// A test name for a number: digits, with a leading "Minus" for negatives.
inline std::string NumberName(int64_t value) {
    return value < 0 ? "Minus" + std::to_string(-value) : std::to_string(value);
}

// Names parameterised cases after their own name field.
struct CaseName {
    template <typename Info>
    std::string operator()(const Info& info) const {
        return info.param.name;
    }
};

// The next draws of the generator return exactly these words, in order (at
// most 624 of them; beyond them it returns what the rest of the state holds).
inline void ScriptWords(MersenneTwister& generator, std::initializer_list<uint32_t> words) {
    generator.Seed(0);
    int32_t i = 0;
    for (uint32_t word : words) generator.state[i++] = Untemper(word);
    generator.index = 0;
}

// 1 - 2^-32: the largest unit value, and the smallest word whose unit value
// rounds to exactly 1.0 as a float.
inline constexpr uint32_t LARGEST_WORD = 0xFFFFFFFFu;
inline constexpr uint32_t FIRST_WORD_ROUNDING_TO_ONE = 0xFFFFFF80u;
