/*
 * Compares the generator's output word for word with sequences from ReferenceWords, for seeded,
 * unseeded and reseeded generators and for words drawn singly or in blocks. Each test builds its
 * own MersenneTwister, so no position carries over between tests. Some tests read or set state and
 * index directly: an index of N means every word is used up and the next draw regenerates, while a
 * smaller index names the next word to temper. NextU32 and Reserve advance that same index, so
 * they can be mixed freely.
 */
#include "sampling/mersenne_twister.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/support/generator_fixtures.h"

namespace {

// Several regenerations' worth of words, ending off a state boundary.
constexpr size_t SEQUENCE_LENGTH = 5 * 624 + 17;

class SeededSequence : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SeededSequence, MatchesTheReferenceWordForWordAcrossRegenerations) {
    const uint32_t seed = GetParam();
    const std::vector<uint32_t> expected = ReferenceWords(seed, SEQUENCE_LENGTH);
    MersenneTwister generator;
    generator.Seed(seed);
    // The 3137 words take six regenerations: at draws 1, 625, 1249, 1873, 2497 and 3121.
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(generator.NextU32(), expected[i])
            << "word " << i + 1 << " after Seed(" << seed << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SeededSequence,
                         ::testing::Values(0u, 5489u, 1u, 0x80000000u, 0xFFFFFFFFu),
                         [](const auto& info) { return "Seed" + NumberName(info.param); });

TEST(MersenneTwister, TenThousandthWordOfTheDefaultSeedIsTheStandardsValue) {
    // The C++ standard fixes this value for a default-constructed mt19937.
    MersenneTwister generator;
    generator.Seed(5489);
    uint32_t word = 0;
    for (int i = 0; i < 10000; ++i) word = generator.NextU32();
    EXPECT_EQ(word, 4123659995u);
}

TEST(MersenneTwister, SeedZeroAtTheWordsAfterEachRegeneration) {
    const std::vector<uint32_t> expected = ReferenceWords(0, 20000);
    MersenneTwister generator;
    generator.Seed(0);
    std::vector<uint32_t> drawn(expected.size());
    for (uint32_t& word : drawn) word = generator.NextU32();
    // Positions count from zero, so 624 and 1248 are the first words of the second and third
    // regenerated states, and 623 and 1247 the last words before them.
    for (size_t position : {size_t(0), size_t(623), size_t(624), size_t(625), size_t(1247),
                            size_t(1248), size_t(9999), size_t(19999)}) {
        EXPECT_EQ(drawn[position], expected[position]) << "word " << position + 1;
    }
}

TEST(MersenneTwister, NeverSeededFallsBackToTheDefaultSeed) {
    const std::vector<uint32_t> expected = ReferenceWords(5489, SEQUENCE_LENGTH);
    MersenneTwister generator;
    EXPECT_EQ(generator.index, MersenneTwister::NEVER_SEEDED);
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(generator.NextU32(), expected[i]) << "word " << i + 1;
    }
}

// The 700 words exceed one state, so this single call has to apply the default seed and then
// regenerate twice.
TEST(MersenneTwister, NeverSeededReserveFallsBackToTheDefaultSeed) {
    const std::vector<uint32_t> expected = ReferenceWords(5489, 700);
    MersenneTwister generator;
    std::vector<uint32_t> words(expected.size());
    generator.Reserve(words.data(), static_cast<int32_t>(words.size()));
    EXPECT_EQ(words, expected);
}

TEST(MersenneTwister, SeedLeavesTheIndexAtTheEndSoTheNextDrawRegenerates) {
    MersenneTwister generator;
    generator.Seed(0);
    EXPECT_EQ(generator.index, MersenneTwister::N);
    const uint32_t seededWord0 = generator.state[0];
    EXPECT_EQ(seededWord0, 0u) << "state[0] is the seed itself";
    generator.NextU32();
    EXPECT_EQ(generator.index, 1);
    EXPECT_NE(generator.state[0], seededWord0) << "the first draw regenerated the state";
    // One word is already drawn, so 623 more use up the state exactly; regeneration waits for the
    // draw after that.
    for (int i = 1; i < MersenneTwister::N; ++i) generator.NextU32();
    EXPECT_EQ(generator.index, MersenneTwister::N);
}

TEST(MersenneTwister, ReseedingRestartsTheSequence) {
    const std::vector<uint32_t> expected = ReferenceWords(7, 10);
    MersenneTwister generator;
    generator.Seed(7);
    // 1000 draws stop at index 376 of the second state, so the new Seed has to discard 248 words
    // still undrawn.
    for (int i = 0; i < 1000; ++i) generator.NextU32();
    generator.Seed(7);
    EXPECT_EQ(generator.index, MersenneTwister::N);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(generator.NextU32(), expected[i]);
}

TEST(MersenneTwister, ChosenStateWordsAreDrawnWithoutRegenerating) {
    // The tests feed chosen draws this way; it is only sound if a draw with
    // words left tempers state[index] and nothing else.
    const std::vector<uint32_t> chosen = ReferenceWords(123, 40);
    MersenneTwister generator;
    generator.Seed(0);
    const std::vector<uint32_t> state = UntemperedWords(chosen);
    std::copy(state.begin(), state.end(), generator.state);
    // Seed left the index at N; without this reset the first draw would regenerate over the words
    // just copied in.
    generator.index = 0;
    for (size_t i = 0; i < chosen.size(); ++i) EXPECT_EQ(generator.NextU32(), chosen[i]);
    EXPECT_EQ(generator.index, static_cast<int32_t>(chosen.size()));
}

TEST(MersenneTwister, NextUnitIsTheWordTimesTwoToTheMinus32) {
    const std::vector<uint32_t> words = ReferenceWords(0, 1000);
    MersenneTwister generator;
    generator.Seed(0);
    // Exact equality holds because a double's 53-bit significand keeps all 32 bits and scaling by
    // a power of two does not round.
    for (uint32_t word : words) ASSERT_EQ(generator.NextUnit(), std::ldexp(double(word), -32));
}

TEST(MersenneTwister, NextUnitOfTheExtremeWords) {
    MersenneTwister generator;
    ScriptWords(generator, {0u, LARGEST_WORD});
    EXPECT_EQ(generator.NextUnit(), 0.0);
    const double largest = generator.NextUnit();
    EXPECT_EQ(largest, 1.0 - std::ldexp(1.0, -32));
    EXPECT_LT(largest, 1.0);
}

TEST(UnitFromWord, RoundsToOneAsAFloatForExactlyThe128LargestWords) {
    // Round to nearest even sends 1 - 2^-25 (the word 0xFFFFFF80) and above to 1.0.
    for (uint32_t word = LARGEST_WORD - 255; word != 0; ++word) {
        // Floats just below 1 are 2^-24 apart. The word 0xFFFFFF7F gives 1 - 129 x 2^-32, slightly
        // past the halfway point, and so rounds down to 1 - 2^-24. The loop ends when the word
        // wraps to 0, after 256 words.
        const float rounded = static_cast<float>(UnitFromWord(word));
        if (word >= FIRST_WORD_ROUNDING_TO_ONE) {
            EXPECT_EQ(rounded, 1.0f) << std::hex << word;
        } else {
            EXPECT_LT(rounded, 1.0f) << std::hex << word;
        }
    }
    EXPECT_EQ(LARGEST_WORD - FIRST_WORD_ROUNDING_TO_ONE + 1, 128u);
}

class ReserveBlocks : public ::testing::TestWithParam<int32_t> {};

TEST_P(ReserveBlocks, ReservedBlocksAreTheReferenceSequenceInOrder) {
    const int32_t count = GetParam();
    const std::vector<uint32_t> expected = ReferenceWords(0, 4000);
    MersenneTwister generator;
    generator.Seed(0);
    std::vector<uint32_t> drawn;
    std::vector<uint32_t> block(count);
    // Blocks and single draws mixed: they share one position counter.
    while (drawn.size() + count + 1 <= expected.size()) {
        // With a count of 623 a round uses exactly one state, so each block starts on a
        // regeneration; with 624 the start shifts by one word per round.
        generator.Reserve(block.data(), count);
        drawn.insert(drawn.end(), block.begin(), block.end());
        drawn.push_back(generator.NextU32());
    }
    // Guards against a loop that compares too little. A count of 1000 comes closest: three rounds
    // of 1001 words give 3003.
    ASSERT_GT(drawn.size(), 3000u);
    for (size_t i = 0; i < drawn.size(); ++i) ASSERT_EQ(drawn[i], expected[i]) << "word " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(Counts, ReserveBlocks,
                         ::testing::Values(1, 2, 7, 64, 256, 623, 624, 625, 1000, 1249),
                         [](const auto& info) { return "Words" + NumberName(info.param); });

TEST(MersenneTwister, ReserveOfNothingTakesNothing) {
    const std::vector<uint32_t> expected = ReferenceWords(0, 1);
    MersenneTwister generator;
    generator.Seed(0);
    // A null destination is allowed here because no word is written; the index still at N shows
    // that nothing was regenerated either.
    generator.Reserve(nullptr, 0);
    EXPECT_EQ(generator.index, MersenneTwister::N);
    EXPECT_EQ(generator.NextU32(), expected[0]);
}

}  // namespace
