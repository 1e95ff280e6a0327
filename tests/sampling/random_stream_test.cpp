#include "sampling/random_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <numeric>
#include <thread>
#include <unordered_map>
#include <vector>

#include "tests/support/generator_fixtures.h"

namespace {

class StreamBlocks : public ::testing::TestWithParam<int32_t> {};

TEST_P(StreamBlocks, OneThreadAloneReceivesTheReferenceSequence) {
    const std::vector<uint32_t> expected = ReferenceWords(0, 5000);
    MersenneTwister generator;
    generator.Seed(0);
    RandomStream stream(generator, GetParam());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(stream.NextU32(), expected[i]) << "word " << i + 1;
    EXPECT_EQ(stream.draws, expected.size());
}

// 0, negative and oversized blocks are clamped into 1..MAX_BLOCK.
INSTANTIATE_TEST_SUITE_P(Sizes, StreamBlocks,
                         ::testing::Values(1, 2, 7, 63, 64, 625, RandomStream::DEFAULT_BLOCK,
                                           RandomStream::MAX_BLOCK, 0, -5,
                                           RandomStream::MAX_BLOCK + 1, 100000),
                         [](const auto& info) { return "Block" + NumberName(info.param); });

TEST(RandomStream, NextUnitConvertsTheNextWord) {
    const std::vector<uint32_t> expected = ReferenceWords(0, 300);
    MersenneTwister generator;
    generator.Seed(0);
    RandomStream stream(generator);
    for (uint32_t word : expected) ASSERT_EQ(stream.NextUnit(), std::ldexp(double(word), -32));
    EXPECT_EQ(stream.draws, expected.size());
}

TEST(RandomStream, ReservedButUndrawnWordsAreSkipped) {
    const std::vector<uint32_t> expected = ReferenceWords(0, 20);
    MersenneTwister generator;
    generator.Seed(0);
    {
        RandomStream dropped(generator, 8);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(dropped.NextU32(), expected[i]);
    }
    // Positions 3..7 went with the dropped stream.
    EXPECT_EQ(generator.NextU32(), expected[8]);
    RandomStream next(generator, 4);
    for (int i = 9; i < 20; ++i) EXPECT_EQ(next.NextU32(), expected[i]);
}

// Peeking at the next words across the end of a block joins the next block
// behind the words left, so what is peeked is what is drawn, in order, with
// nothing skipped, even when the peek is longer than a block; a direct draw
// in between takes a position the stream never sees.
TEST(RandomStream, PeekedWordsAreTheNextDrawnAcrossBlocks) {
    const std::vector<uint32_t> expected = ReferenceWords(0, 64);
    MersenneTwister generator;
    generator.Seed(0);
    RandomStream stream(generator, 3);
    std::vector<uint32_t> drawn;
    const int32_t uses[] = {1, 6, 0, 2, 5, 6, 1, 3};
    size_t position = 0;
    for (int32_t used : uses) {
        const uint32_t* next = stream.Peek(RandomStream::MAX_PEEK);
        const std::vector<uint32_t> peeked(next, next + RandomStream::MAX_PEEK);
        stream.Consume(used);
        drawn.insert(drawn.end(), peeked.begin(), peeked.begin() + used);
        // The words after those used are the ones the next peek starts with.
        EXPECT_EQ(stream.Peek(1)[0], peeked[used]);
        position += used;
        EXPECT_EQ(stream.draws, position);
    }
    // Every position the stream reserved, none twice, none left out: the
    // blocks are consecutive when nothing else draws.
    EXPECT_EQ(drawn, std::vector<uint32_t>(expected.begin(), expected.begin() + drawn.size()));
    EXPECT_EQ(stream.NextU32(), expected[drawn.size()]);

    // A direct draw between two reservations is not the stream's.
    MersenneTwister shared;
    shared.Seed(0);
    RandomStream other(shared, 4);
    const uint32_t* first = other.Peek(3);  // reserves 0..3
    EXPECT_EQ(first[0], expected[0]);
    other.Consume(2);
    EXPECT_EQ(shared.NextU32(), expected[4]);
    const uint32_t* joined = other.Peek(5);  // keeps 2, 3 and reserves 5..8
    const std::vector<uint32_t> want = {expected[2], expected[3], expected[5], expected[6],
                                        expected[7]};
    EXPECT_EQ(std::vector<uint32_t>(joined, joined + 5), want);
}

// Streams over a stream take its words block by block, in turn: each child's
// block is the next run of the parent's words, so together the children
// receive the generator's sequence, every position once, while the parent
// alone reserves from the generator (a direct draw between two of its
// reservations is not theirs).
TEST(RandomStream, StreamsOverAStreamShareItsWordsBlockByBlock) {
    const std::vector<uint32_t> expected = ReferenceWords(0, 64);
    MersenneTwister generator;
    generator.Seed(0);
    RandomStream parent(generator, 10);
    RandomStream first(parent, 3), second(parent, 4);
    std::vector<uint32_t> a, b;
    a.push_back(first.NextU32());                              // first takes 0..2
    b.push_back(second.NextU32());                             // second takes 3..6
    for (int i = 0; i < 3; ++i) a.push_back(first.NextU32());  // 1, 2, then 7..9
    EXPECT_EQ(generator.NextU32(), expected[10]);              // past the parent's block
    const uint32_t* peeked = second.Peek(5);                   // 4..6, then 11..14
    const std::vector<uint32_t> joined(peeked, peeked + 5);
    EXPECT_EQ(joined, (std::vector<uint32_t>{expected[4], expected[5], expected[6], expected[11],
                                             expected[12]}));
    EXPECT_EQ(a, (std::vector<uint32_t>{expected[0], expected[1], expected[2], expected[7]}));
    EXPECT_EQ(b, (std::vector<uint32_t>{expected[3]}));
    EXPECT_EQ(parent.draws, 14u);  // words handed to the two streams
    EXPECT_EQ(first.draws, 4u);
}

TEST(RandomStream, AReservedBlockBelongsToItsStreamAlone) {
    const std::vector<uint32_t> expected = ReferenceWords(0, 12);
    MersenneTwister generator;
    generator.Seed(0);
    RandomStream stream(generator, 4);
    EXPECT_EQ(stream.NextU32(), expected[0]);     // reserves 0..3
    EXPECT_EQ(generator.NextU32(), expected[4]);  // a direct draw takes the next free position
    EXPECT_EQ(stream.NextU32(), expected[1]);
    EXPECT_EQ(stream.NextU32(), expected[2]);
    EXPECT_EQ(stream.NextU32(), expected[3]);
    EXPECT_EQ(stream.NextU32(), expected[5]);  // reserves 5..8
    EXPECT_EQ(generator.NextU32(), expected[9]);
}

// Several threads draw flat out from one generator at once, some through
// streams of different block sizes and one straight from the generator.
// Together they must receive distinct positions of the reference sequence,
// each once, and each stream's blocks must be runs of consecutive positions.
TEST(RandomStream, ThreadsDrawingAtOnceReceiveDistinctPositionsEachOnce) {
    const std::vector<int32_t> blockSizes = {0 /* straight from the generator */,
                                             1,
                                             7,
                                             64,
                                             RandomStream::DEFAULT_BLOCK,
                                             RandomStream::MAX_BLOCK};
    // A multiple of every block size, so no stream is left holding undrawn
    // words and the positions handed out are exactly 0 .. total - 1.
    constexpr size_t UNIT =
        std::lcm(std::lcm(7, 64), std::lcm(RandomStream::DEFAULT_BLOCK, RandomStream::MAX_BLOCK));
    constexpr size_t DRAWS_PER_THREAD = UNIT * (300000 / UNIT + 1);
    const size_t total = DRAWS_PER_THREAD * blockSizes.size();
    const std::vector<uint32_t> reference = ReferenceWords(0, total + 1);

    MersenneTwister generator;
    generator.Seed(0);
    std::vector<std::vector<uint32_t>> received(blockSizes.size(),
                                                std::vector<uint32_t>(DRAWS_PER_THREAD));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < blockSizes.size(); ++t) {
        threads.emplace_back([&, t] {
            std::vector<uint32_t>& out = received[t];
            ready.fetch_add(1);
            while (ready.load() < static_cast<int>(blockSizes.size())) std::this_thread::yield();
            if (blockSizes[t] == 0) {
                for (uint32_t& word : out) word = generator.NextU32();
            } else {
                RandomStream stream(generator, blockSizes[t]);
                for (uint32_t& word : out) word = stream.NextU32();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    // Nothing was taken twice or lost inside the generator: it stands exactly
    // after the last position handed out.
    EXPECT_EQ(generator.NextU32(), reference[total]);

    // Every position handed out once. Two positions may hold the same word
    // (in a million draws a few hundred pairs do), so the comparison is of
    // the multisets: the words received and the words of positions 0 .. total - 1.
    std::vector<uint32_t> all;
    all.reserve(total);
    for (const std::vector<uint32_t>& words : received)
        all.insert(all.end(), words.begin(), words.end());
    std::vector<uint32_t> prefix(reference.begin(), reference.begin() + total);
    std::sort(all.begin(), all.end());
    std::sort(prefix.begin(), prefix.end());
    EXPECT_TRUE(all == prefix)
        << "the words received are not the reference prefix, each position once";

    // Blocks are consecutive positions: find where each block starts (among
    // the positions holding its first word) and require the whole block to
    // match there, later blocks of a stream starting later.
    std::unordered_multimap<uint32_t, size_t> positions;
    positions.reserve(total);
    for (size_t p = 0; p < total; ++p) positions.emplace(reference[p], p);
    for (size_t t = 0; t < blockSizes.size(); ++t) {
        if (blockSizes[t] < 2) continue;
        const size_t block = static_cast<size_t>(blockSizes[t]);
        const std::vector<uint32_t>& words = received[t];
        size_t previousStart = 0;
        bool first = true;
        for (size_t begin = 0; begin < words.size(); begin += block) {
            size_t start = total;
            int matches = 0;
            auto [from, to] = positions.equal_range(words[begin]);
            for (auto it = from; it != to; ++it) {
                const size_t p = it->second;
                if (p + block <= total &&
                    std::equal(words.begin() + begin, words.begin() + begin + block,
                               reference.begin() + p)) {
                    start = p;
                    ++matches;
                }
            }
            ASSERT_EQ(matches, 1) << "block size " << block << ", draw " << begin
                                  << ": not one run of consecutive positions";
            if (!first) {
                ASSERT_GT(start, previousStart)
                    << "block size " << block << ": blocks out of order";
            }
            previousStart = start;
            first = false;
        }
    }
}

}  // namespace
