#include "sampling/mersenne_twister_kernels.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sampling/mersenne_twister.h"
#include "tests/support/generator_fixtures.h"

namespace {

// The reference engine set to a state of 624 chosen words with every word
// used up, so that its next draw regenerates them (the library's text form:
// the words, then the position).
std::mt19937 ReferenceAt(const std::vector<uint32_t>& words) {
    std::stringstream text;
    for (uint32_t word : words) text << word << ' ';
    text << MersenneTwister::N;
    std::mt19937 reference;
    text >> reference;
    return reference;
}

// States that reach every branch of the twist: the top bit and the lowest
// bit of the combined words in all four combinations, and in runs longer than
// a vector.
std::vector<std::vector<uint32_t>> ChosenStates() {
    std::vector<std::vector<uint32_t>> states;
    const size_t n = MersenneTwister::N;
    states.push_back(std::vector<uint32_t>(n, 0xFFFFFFFFu));
    states.push_back(std::vector<uint32_t>(n, 0x80000001u));
    std::vector<uint32_t> alternating(n);
    for (size_t i = 0; i < n; ++i) alternating[i] = (i % 2) ? 0x7FFFFFFFu : 0x80000000u;
    states.push_back(alternating);
    std::vector<uint32_t> single(n, 0u);
    single[n - 1] = 1u;  // only the last word, whose successor is the new first word
    states.push_back(single);
    std::mt19937 source(99);
    std::vector<uint32_t> random(n);
    for (uint32_t& word : random) word = static_cast<uint32_t>(source());
    states.push_back(random);
    return states;
}

class EveryPath : public ::testing::TestWithParam<SimdPath> {
protected:
    void SetUp() override {
        if (!SimdPathAvailable(GetParam())) GTEST_SKIP() << "this processor has no such path";
    }
};

TEST_P(EveryPath, RegeneratesChosenStatesAsTheReference) {
    const std::vector<std::vector<uint32_t>> states = ChosenStates();
    for (size_t s = 0; s < states.size(); ++s) {
        std::mt19937 reference = ReferenceAt(states[s]);
        MersenneTwister generator;
        generator.path = GetParam();
        std::copy(states[s].begin(), states[s].end(), generator.state);
        generator.index = MersenneTwister::N;
        // Three regenerations, word by word.
        for (int i = 0; i < 3 * MersenneTwister::N; ++i) {
            ASSERT_EQ(generator.NextU32(), reference()) << "state " << s << ", word " << i + 1;
        }
    }
}

TEST_P(EveryPath, RegenerateStateAloneMatchesTheReferencesNextState) {
    // The regenerated words themselves, read back through the reference's
    // text form after it has regenerated (and drawn nothing more).
    for (const std::vector<uint32_t>& words : ChosenStates()) {
        std::mt19937 reference = ReferenceAt(words);
        reference();
        std::stringstream text;
        text << reference;
        std::vector<uint32_t> expected(MersenneTwister::N);
        for (uint32_t& word : expected) text >> word;

        std::vector<uint32_t> state = words;
        RegenerateState(state.data(), GetParam());
        ASSERT_EQ(state, expected);
    }
}

TEST_P(EveryPath, ReservedBlocksOfEveryLengthAndOffsetAreTheReferenceWords) {
    // Lengths from 1 to 40 starting at every offset in turn reach each tail
    // of the vector loops; 624 and more cross regenerations inside one block.
    const std::vector<uint32_t> expected = ReferenceWords(0, 40000);
    MersenneTwister generator;
    generator.path = GetParam();
    generator.Seed(0);
    std::vector<uint32_t> drawn;
    std::vector<uint32_t> block(2000);
    int32_t length = 1;
    while (drawn.size() + 2000 <= expected.size()) {
        generator.Reserve(block.data(), length);
        drawn.insert(drawn.end(), block.begin(), block.begin() + length);
        length = length < 40 ? length + 1 : (length == 40 ? 624 : (length == 624 ? 1999 : 1));
    }
    for (size_t i = 0; i < drawn.size(); ++i) ASSERT_EQ(drawn[i], expected[i]) << "word " << i + 1;
}

TEST_P(EveryPath, TempersRunsOfAnyLengthAtAnyAlignment) {
    std::mt19937 source(7);
    std::vector<uint32_t> words(MersenneTwister::N);
    for (uint32_t& word : words) word = static_cast<uint32_t>(source());
    const std::vector<uint32_t> tempered = ReferenceTempered(words);

    for (int32_t offset = 0; offset < 17; ++offset) {
        for (int32_t count : {0, 1, 3, 4, 5, 15, 16, 17, 33, 600}) {
            std::vector<uint32_t> run(words.begin() + offset, words.begin() + offset + count);
            TemperWords(run.data(), count, GetParam());
            for (int32_t i = 0; i < count; ++i) {
                ASSERT_EQ(run[i], tempered[offset + i])
                    << "offset " << offset << ", count " << count << ", word " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, EveryPath, ::testing::ValuesIn(SIMD_PATHS),
                         [](const auto& info) { return std::string(SimdPathName(info.param)); });

TEST(MersenneTwister, RunsOnTheRenderersChosenPath) {
    // KIRUNE_SIMD forces the generator's path along with the query's, so a
    // run forced onto one path exercises that path's kernels too.
    EXPECT_EQ(MersenneTwister().path, ChosenSimdPath());
    EXPECT_TRUE(SimdPathAvailable(MersenneTwister().path));
}

}  // namespace
