// The per-pixel generator against the published known answers of
// Philox-4x32-10 (the authors' kat_vectors), one block at a time and many
// side by side; and a per-pixel stream as the estimator draws from it.

#include "sampling/philox.h"

// Eight and sixteen lanes are wider than this file's registers; the lanes
// are passed only between functions inlined into each other.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sampling/random_stream.h"

namespace {

struct KnownAnswer {
    uint32_t counter[4];
    uint32_t key[2];
    uint32_t expected[4];
};

constexpr KnownAnswer KNOWN_ANSWERS[] = {
    {{0, 0, 0, 0}, {0, 0}, {0x6627e8d5, 0xe169c58d, 0xbc57ac4c, 0x9b00dbd8}},
    {{0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff},
     {0xffffffff, 0xffffffff},
     {0x408f276d, 0x41c83b0e, 0xa20bc7c6, 0x6d5451fd}},
    {{0x243f6a88, 0x85a308d3, 0x13198a2e, 0x03707344},
     {0xa4093822, 0x299f31d0},
     {0xd16cfe09, 0x94fdcceb, 0x5001e420, 0x24126ea1}},
};

TEST(Philox, OneBlockGivesThePublishedAnswers) {
    for (const KnownAnswer& answer : KNOWN_ANSWERS) {
        int32_t c[4];
        for (int k = 0; k < 4; ++k) c[k] = static_cast<int32_t>(answer.counter[k]);
        Philox4x32(c, answer.key[0], answer.key[1]);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(static_cast<uint32_t>(c[k]), answer.expected[k]) << "word " << k;
    }
}

// Lanes side by side, each with another of the answers, so that a lane that
// took its neighbour's product shows.
template <int W>
void ExpectLanesGiveThePublishedAnswers() {
    const uint32_t key0 = KNOWN_ANSWERS[2].key[0], key1 = KNOWN_ANSWERS[2].key[1];
    // Blocks under one key: the third answer's in every third lane, and in
    // the others counters whose answers the one-lane form gives.
    int32_t counters[4][W];
    for (int i = 0; i < W; ++i) {
        for (int k = 0; k < 4; ++k) {
            counters[k][i] = i % 3 == 0 ? static_cast<int32_t>(KNOWN_ANSWERS[2].counter[k])
                                        : static_cast<int32_t>(0x9e3779b9u * (4 * i + k + 1));
        }
    }
    IntLanes<W> c[4];
    for (int k = 0; k < 4; ++k) c[k] = Load<W>(counters[k]);
    Philox4x32(c, key0, key1);
    for (int i = 0; i < W; ++i) {
        int32_t one[4];
        for (int k = 0; k < 4; ++k) one[k] = counters[k][i];
        Philox4x32(one, key0, key1);
        for (int k = 0; k < 4; ++k) {
            int32_t lanes[W];
            Store(lanes, c[k]);
            EXPECT_EQ(lanes[i], one[k]) << "lane " << i << " word " << k;
            if (i % 3 == 0) {
                EXPECT_EQ(static_cast<uint32_t>(lanes[i]), KNOWN_ANSWERS[2].expected[k]);
            }
        }
    }
}

TEST(Philox, LanesGiveThePublishedAnswers) {
    ExpectLanesGiveThePublishedAnswers<4>();
    ExpectLanesGiveThePublishedAnswers<8>();
    ExpectLanesGiveThePublishedAnswers<16>();
}

// Word w of a sample's stream, as the definition gives it.
uint32_t StreamWord(uint32_t seed, uint32_t pass, uint32_t pixel, uint32_t w) {
    int32_t c[4] = {static_cast<int32_t>(w / 4), static_cast<int32_t>(pixel),
                    static_cast<int32_t>(pass), 0};
    Philox4x32(c, seed, 0);
    return static_cast<uint32_t>(c[w % 4]);
}

TEST(PixelStream, HandsOutEachSamplesOwnWordsInOrder) {
    RandomStream random(7);
    ASSERT_TRUE(random.PerPixel());
    for (const auto& [pass, pixel] :
         {std::pair{0u, 0u}, std::pair{3u, 262143u}, std::pair{0u, 1u}}) {
        random.StartSample(pass, pixel);
        // Drawn one by one, peeked at across a block's end, then drawn on.
        for (uint32_t w = 0; w < 3; ++w) ASSERT_EQ(random.NextU32(), StreamWord(7, pass, pixel, w));
        const uint32_t* peeked = random.Peek(6);
        for (uint32_t w = 0; w < 6; ++w) ASSERT_EQ(peeked[w], StreamWord(7, pass, pixel, 3 + w));
        random.Consume(2);
        for (uint32_t w = 5; w < 20; ++w)
            ASSERT_EQ(random.NextU32(), StreamWord(7, pass, pixel, w));
    }
}

TEST(PixelStream, SeedsPassesAndPixelsEachHaveTheirOwnStream) {
    // Neighbours in each coordinate of the counter and in the key.
    const std::vector<uint32_t> firsts = {StreamWord(7, 0, 0, 0), StreamWord(8, 0, 0, 0),
                                          StreamWord(7, 1, 0, 0), StreamWord(7, 0, 1, 0),
                                          StreamWord(7, 0, 0, 4)};
    for (size_t i = 0; i < firsts.size(); ++i)
        for (size_t j = i + 1; j < firsts.size(); ++j) EXPECT_NE(firsts[i], firsts[j]);
}

}  // namespace
