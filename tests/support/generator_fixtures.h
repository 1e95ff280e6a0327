#pragma once

// What the sampling tests feed the generator with: the reference sequence of
// the standard library's MT19937, and a generator made to hand out chosen
// words next. Both come from the standard library's engine, never from the
// generator under test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <sstream>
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

// What the reference makes of state words that none of its draws has used
// yet (at most 624 of them, the rest of its state 0): the library's text form
// sets the words and then the position, 0, so its next draws temper them in
// order.
inline std::vector<uint32_t> ReferenceTempered(const std::vector<uint32_t>& words) {
    std::vector<uint32_t> state = words;
    state.resize(std::mt19937::state_size, 0u);
    std::stringstream text;
    for (uint32_t word : state) text << word << ' ';
    text << 0;
    std::mt19937 reference;
    text >> reference;
    std::vector<uint32_t> tempered(words.size());
    for (uint32_t& word : tempered) word = static_cast<uint32_t>(reference());
    return tempered;
}

// The reference's tempering undone, from the reference alone. Tempering is
// made of shifts, masks and exclusive ors, so it is linear in the bits and
// known by what the reference makes of each single bit; elimination with
// those 32 images gives, for each bit, the state word that tempers to that
// bit alone, and a word's state word is the exclusive or of its bits' (kept
// a byte at a time, as the tests untemper millions of words). The result is
// checked against the reference on every bit and on a run of its own words,
// which would also show a tempering that is not linear.
struct Untempering {
    uint32_t byByte[4][256];  // [k][v]: the state word of the word v << 8k
    bool checked;
};

inline std::vector<uint32_t> Untempered(const Untempering& inverse,
                                        const std::vector<uint32_t>& words) {
    std::vector<uint32_t> state(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        const uint32_t w = words[i];
        state[i] = inverse.byByte[0][w & 0xFFu] ^ inverse.byByte[1][w >> 8 & 0xFFu] ^
                   inverse.byByte[2][w >> 16 & 0xFFu] ^ inverse.byByte[3][w >> 24];
    }
    return state;
}

inline std::vector<uint32_t> SingleBits() {
    std::vector<uint32_t> bits(32);
    for (int b = 0; b < 32; ++b) bits[b] = 1u << b;
    return bits;
}

// column[b]: the state word that tempers to bit b alone.
inline void SolveTemperingOfBits(uint32_t column[32]) {
    const std::vector<uint32_t> bits = SingleBits();
    const std::vector<uint32_t> images = ReferenceTempered(bits);
    // pivot[b]: an image whose highest set bit is b, and the word it comes from.
    uint32_t pivot[32] = {}, source[32] = {};
    for (int i = 0; i < 32; ++i) {
        uint32_t image = images[i], from = bits[i];
        for (int b = 31; b >= 0 && image != 0; --b) {
            if ((image >> b & 1u) == 0) continue;
            if (pivot[b] == 0) {
                pivot[b] = image;
                source[b] = from;
                break;
            }
            image ^= pivot[b];
            from ^= source[b];
        }
    }
    for (int target = 0; target < 32; ++target) {
        uint32_t rest = 1u << target;
        column[target] = 0;
        for (int b = 31; b >= 0; --b) {
            if ((rest >> b & 1u) == 0) continue;
            rest ^= pivot[b];
            column[target] ^= source[b];
        }
    }
}

inline Untempering SolveUntempering() {
    uint32_t column[32];
    SolveTemperingOfBits(column);
    Untempering inverse = {};
    for (int k = 0; k < 4; ++k) {
        for (uint32_t v = 0; v < 256; ++v) {
            for (int i = 0; i < 8; ++i)
                if (v >> i & 1u) inverse.byByte[k][v] ^= column[8 * k + i];
        }
    }
    const std::vector<uint32_t> bits = SingleBits();
    const std::vector<uint32_t> sample = ReferenceWords(5489, 600);
    inverse.checked = ReferenceTempered(Untempered(inverse, bits)) == bits &&
                      ReferenceTempered(Untempered(inverse, sample)) == sample;
    return inverse;
}

// The state words whose tempering gives the words.
inline std::vector<uint32_t> UntemperedWords(const std::vector<uint32_t>& words) {
    static const Untempering inverse = SolveUntempering();
    EXPECT_TRUE(inverse.checked) << "the reference does not temper the solved state words back";
    return Untempered(inverse, words);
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
    const std::vector<uint32_t> state = UntemperedWords(words);
    std::copy(state.begin(), state.end(), generator.state);
    generator.index = 0;
}

// 1 - 2^-32: the largest unit value, and the smallest word whose unit value
// rounds to exactly 1.0 as a float.
inline constexpr uint32_t LARGEST_WORD = 0xFFFFFFFFu;
inline constexpr uint32_t FIRST_WORD_ROUNDING_TO_ONE = 0xFFFFFF80u;
