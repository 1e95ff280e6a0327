// Saving the generator's state and going back over words a stream reserved
// but never drew, against the standard library's MT19937 as the oracle.

#include "sampling/generator_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t N = MersenneTwister::N;

// The reference words at positions from .. from + count - 1 of a seed's sequence.
std::vector<uint32_t> Reference(uint32_t seed, int64_t from, int64_t count) {
    std::mt19937 reference(seed);
    reference.discard(static_cast<unsigned long long>(from));
    std::vector<uint32_t> words(static_cast<size_t>(count));
    for (uint32_t& word : words) word = reference();
    return words;
}

// A generator that has handed out `position` words, in blocks as a stream takes them.
void DrawUpTo(MersenneTwister& generator, uint32_t seed, int64_t position) {
    generator.Seed(seed);
    std::vector<uint32_t> block(1000);
    for (int64_t left = position; left > 0;) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(left, 1000));
        generator.Reserve(block.data(), n);
        left -= n;
    }
}

TEST(GeneratorState, WrittenBackItGoesOnWithTheSameWords) {
    MersenneTwister generator;
    DrawUpTo(generator, 7, 1000);
    const GeneratorState saved = ReadGeneratorState(generator);
    MersenneTwister other;
    other.Seed(99);
    WriteGeneratorState(other, saved);
    for (uint32_t word : Reference(7, 1000, 2000)) ASSERT_EQ(other.NextU32(), word);
}

struct RewindCase {
    const char* name;
    int64_t position;  // words handed out when the run stops
    int32_t undrawn;   // of them, the last ones no sample drew
};

class Rewind : public ::testing::TestWithParam<RewindCase> {};

TEST_P(Rewind, GivesTheUndrawnWordsAgainAndThenWhatCameNext) {
    const RewindCase& c = GetParam();
    const uint32_t seed = 12345;
    MersenneTwister generator;
    DrawUpTo(generator, seed, c.position);
    GeneratorState state = ReadGeneratorState(generator);
    const std::vector<uint32_t> undrawn = Reference(seed, c.position - c.undrawn, c.undrawn);

    ASSERT_TRUE(RewindOverUndrawn(state, undrawn.data(), c.undrawn));
    MersenneTwister resumed;
    WriteGeneratorState(resumed, state);
    // Across a few regenerations, as a resumed render goes on.
    const std::vector<uint32_t> expected = Reference(seed, c.position - c.undrawn, 3 * N);
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(resumed.NextU32(), expected[i]) << "word " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rewind,
    ::testing::Values(RewindCase{"nothing_undrawn", 5 * N + 100, 0},
                      RewindCase{"within_the_block", 5 * N + 100, 60},
                      RewindCase{"to_the_start_of_the_block", 5 * N + 100, 100},
                      RewindCase{"one_word_into_the_block_before", 5 * N + 100, 101},
                      RewindCase{"to_the_start_of_the_block_before", 5 * N + 100, 100 + N},
                      RewindCase{"from_a_used_up_block", 6 * N, 700},
                      RewindCase{"a_whole_default_block", 9 * N + 3, 4096},
                      RewindCase{"the_largest_block", 40 * N + 17, MAX_UNDRAWN},
                      RewindCase{"back_to_the_seeding", 3 * N, 3 * N}),
    [](const ::testing::TestParamInfo<RewindCase>& info) { return std::string(info.param.name); });

TEST(GeneratorState, WordsTheGeneratorDidNotGiveAreRefusedAndTheStateKept) {
    const uint32_t seed = 3;
    const int64_t position = 4 * N + 10;
    MersenneTwister generator;
    DrawUpTo(generator, seed, position);
    const GeneratorState before = ReadGeneratorState(generator);
    // Within the block and across block starts.
    for (int32_t count : {5, 700, 2000}) {
        std::vector<uint32_t> undrawn = Reference(seed, position - count, count);
        for (size_t wrong : {size_t{0}, undrawn.size() / 2, undrawn.size() - 1}) {
            std::vector<uint32_t> words = undrawn;
            words[wrong] ^= 1u << 9;
            GeneratorState state = before;
            EXPECT_FALSE(RewindOverUndrawn(state, words.data(), count))
                << count << " words, word " << wrong << " changed";
            EXPECT_EQ(state.index, before.index);
            EXPECT_EQ(std::memcmp(state.words, before.words, sizeof state.words), 0);
        }
    }
    // Words from another place of the same sequence.
    const std::vector<uint32_t> earlier = Reference(seed, position - 900, 800);
    GeneratorState state = before;
    EXPECT_FALSE(RewindOverUndrawn(state, earlier.data(), 800));
}

TEST(GeneratorState, MoreThanAStreamReservesIsRefused) {
    MersenneTwister generator;
    DrawUpTo(generator, 1, 60 * N);
    GeneratorState state = ReadGeneratorState(generator);
    const std::vector<uint32_t> undrawn = Reference(1, 60 * N - MAX_UNDRAWN - 1, MAX_UNDRAWN + 1);
    EXPECT_FALSE(RewindOverUndrawn(state, undrawn.data(), MAX_UNDRAWN + 1));
}

}  // namespace
