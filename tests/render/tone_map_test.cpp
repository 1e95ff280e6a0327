#include "render/tone_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

// The least float whose product with 255.9, at double precision, reaches k:
// the first value that should give byte k.
float FirstValueOf(int k) {
    float x = static_cast<float>(k / 255.9);
    while (static_cast<double>(x) * 255.9 >= k) x = std::nextafter(x, 0.0f);
    while (static_cast<double>(x) * 255.9 < k) x = std::nextafter(x, 2.0f);
    return x;
}

struct ToneCase {
    const char* name;
    float value;
    int byte;
};

class ToneMapTable : public ::testing::TestWithParam<ToneCase> {};

TEST_P(ToneMapTable, ClampsScalesBy255Point9AndTruncates) {
    EXPECT_EQ(static_cast<int>(ToneMapValue(GetParam().value)), GetParam().byte);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ToneMapTable,
    ::testing::Values(ToneCase{"one", 1.0f, 255}, ToneCase{"above_one", 2.5f, 255},
                      ToneCase{"half", 0.5f, 127}, ToneCase{"zero", 0.0f, 0},
                      ToneCase{"minus_zero", -0.0f, 0}, ToneCase{"negative", -0.75f, 0},
                      ToneCase{"nan", NaN, 0}, ToneCase{"infinity", INF, 255},
                      ToneCase{"minus_infinity", -INF, 0},
                      ToneCase{"just_below_one", std::nextafter(FirstValueOf(1), 0.0f), 0},
                      ToneCase{"first_one", FirstValueOf(1), 1},
                      ToneCase{"smallest_positive", std::numeric_limits<float>::denorm_min(), 0},
                      ToneCase{"just_below_255", std::nextafter(FirstValueOf(255), 0.0f), 254},
                      ToneCase{"first_255", FirstValueOf(255), 255},
                      ToneCase{"just_below_one_input", std::nextafter(1.0f, 0.0f), 255},
                      ToneCase{"first_128", FirstValueOf(128), 128},
                      // 47.9999995 at double precision; a single-precision
                      // product would round it up to 48.
                      ToneCase{"product_just_below_48", 0x1.80266ap-3f, 47}),
    [](const ::testing::TestParamInfo<ToneCase>& info) { return std::string(info.param.name); });

TEST(ToneMapDisplay, FillsRedGreenBlueInOrderAndLeavesTheFourthByte) {
    const float display[3][4] = {
        {1.0f, 0.5f, 0.0f, 0.0f}, {0.0f, NaN, 2.0f, 0.0f}, {-1.0f, 0.25f, 0.75f, 9.0f}};
    uint8_t preview[3][4];
    for (auto& pixel : preview) pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0xEE;
    ToneMapDisplay(display, preview, 3);
    const uint8_t expected[3][4] = {{255, 127, 0, 0xEE}, {0, 0, 255, 0xEE}, {0, 63, 191, 0xEE}};
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(preview[i][c], expected[i][c]) << "pixel " << i << " byte " << c;
    }
}

// Values a sweep must treat exactly as the one-value formulas do: every
// byte's first value and its neighbours, the clamps' edges, zeros of both
// signs, infinities, NaNs, subnormals and ordinary values.
std::vector<float> AwkwardValues() {
    std::vector<float> values = {NaN,
                                 -NaN,
                                 INF,
                                 -INF,
                                 0.0f,
                                 -0.0f,
                                 1.0f,
                                 std::nextafter(1.0f, 2.0f),
                                 std::nextafter(1.0f, 0.0f),
                                 std::numeric_limits<float>::denorm_min(),
                                 -std::numeric_limits<float>::denorm_min(),
                                 3.0e38f,
                                 -3.0e38f,
                                 0x1.80266ap-3f};
    for (int k = 1; k <= 255; ++k) {
        const float first = FirstValueOf(k);
        values.insert(values.end(),
                      {first, std::nextafter(first, 0.0f), std::nextafter(first, 2.0f)});
    }
    std::mt19937 random(5);
    std::uniform_real_distribution<float> spread(-0.5f, 1.5f);
    std::uniform_int_distribution<uint32_t> bits;
    for (int i = 0; i < 2000; ++i) values.push_back(spread(random));
    for (int i = 0; i < 2000; ++i) {
        const uint32_t b = bits(random);
        float v;
        std::memcpy(&v, &b, sizeof v);
        values.push_back(v);
    }
    return values;
}

// The byte of one value: at most 1, at least 0, NaN as 0, then the product
// with 255.9 in double precision truncated.
int ExpectedByte(float value) {
    if (std::isnan(value)) return 0;
    const float x = value > 1.0f ? 1.0f : (value < 0.0f ? 0.0f : value);
    return static_cast<int>(static_cast<double>(x) * 255.9);
}

// Whole buffers, with a pixel count that is not a multiple of four, so that
// every position of a pixel in the sweep's steps is met.
TEST(ToneMapDisplay, EveryPixelOfALongBufferAsTheFormulaGivesIt) {
    const std::vector<float> values = AwkwardValues();
    const int32_t pixels = static_cast<int32_t>(values.size() / 3) | 1;
    std::vector<float> display(static_cast<size_t>(pixels) * 4);
    for (int32_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < 4; ++c)
            display[i * 4 + c] = values[(i * 3 + c * 7 + i / 3) % values.size()];
    }
    std::vector<uint8_t> preview(static_cast<size_t>(pixels) * 4, 0xA5);
    ToneMapDisplay(reinterpret_cast<const float(*)[4]>(display.data()),
                   reinterpret_cast<uint8_t(*)[4]>(preview.data()), pixels);
    for (int32_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(preview[i * 4 + c], ExpectedByte(display[i * 4 + c]))
                << "pixel " << i << " channel " << c << " value " << display[i * 4 + c];
        }
        ASSERT_EQ(preview[i * 4 + 3], 0xA5) << "pixel " << i << ": the fourth byte is not written";
    }
}

TEST(NormaliseAccumulation, EveryCellOfALongBufferAsTheFormulaGivesIt) {
    const std::vector<float> values = AwkwardValues();
    const int32_t cells = static_cast<int32_t>(values.size() / 3) | 1;
    std::vector<float> accumulation(static_cast<size_t>(cells) * 4);
    for (int32_t i = 0; i < cells; ++i) {
        for (int c = 0; c < 4; ++c)
            accumulation[i * 4 + c] = values[(i * 5 + c * 3) % values.size()];
    }
    for (const float passCount : {1.0f, 3.0f, 7.0f, 1000.0f, 16777216.0f}) {
        std::vector<float> display(accumulation.size(), 42.0f);
        NormaliseAccumulation(reinterpret_cast<const float(*)[4]>(accumulation.data()),
                              reinterpret_cast<float(*)[4]>(display.data()), cells, passCount);
        const double inv = 1.0 / passCount;
        for (int32_t i = 0; i < cells; ++i) {
            for (int c = 0; c < 3; ++c) {
                double v = inv * accumulation[i * 4 + c];
                if (v < 0.0) v = 0.0;
                const float expected = static_cast<float>(v);
                const float actual = display[i * 4 + c];
                // Bit for bit: the sign of a zero and a NaN's kept state count.
                ASSERT_TRUE(std::memcmp(&expected, &actual, sizeof expected) == 0 ||
                            (std::isnan(expected) && std::isnan(actual)))
                    << "cell " << i << " channel " << c << " sum " << accumulation[i * 4 + c]
                    << " passes " << passCount << ": " << actual << " instead of " << expected;
            }
            ASSERT_EQ(display[i * 4 + 3], 42.0f)
                << "cell " << i << ": the fourth float is not written";
        }
    }
}

TEST(NormaliseAccumulation, DividesAtDoublePrecisionAndClearsNegatives) {
    const float accumulation[4][4] = {
        {7.0f, 10.0f, 0.3f, 0.0f},  // thirds, where a float reciprocal rounds differently
        {-3.0f, 1.7f, 0.0f, 0.0f},  // a negative sum shows as 0
        {NaN, -INF, INF, 0.0f},     // NaN is kept; -inf is negative
        {1.0f, 2.0f, 3.0f, 0.0f},
    };
    float display[4][4];
    for (auto& cell : display) cell[0] = cell[1] = cell[2] = cell[3] = 42.0f;
    NormaliseAccumulation(accumulation, display, 4, 3.0f);

    const double inv = 1.0 / 3.0;
    EXPECT_EQ(display[0][0], static_cast<float>(inv * 7.0));
    EXPECT_NE(display[0][0], (1.0f / 3.0f) * 7.0f)
        << "the case must tell double from single precision";
    EXPECT_EQ(display[0][1], static_cast<float>(inv * 10.0));
    EXPECT_EQ(display[0][2], static_cast<float>(inv * static_cast<double>(0.3f)));
    EXPECT_EQ(display[1][0], 0.0f);
    EXPECT_FALSE(std::signbit(display[1][0]));
    EXPECT_EQ(display[1][1], static_cast<float>(inv * static_cast<double>(1.7f)));
    EXPECT_TRUE(std::isnan(display[2][0]));
    EXPECT_EQ(display[2][1], 0.0f);
    EXPECT_EQ(display[2][2], INF);
    EXPECT_EQ(display[3][2], 1.0f);
    for (auto& cell : display) EXPECT_EQ(cell[3], 42.0f) << "the fourth float is not written";
}

TEST(NormaliseAccumulation, FirstPassCopiesTheSumsWithNegativesCleared) {
    const float accumulation[2][4] = {{0.125f, -0.5f, 3.0e30f, 0.0f}, {1.0e-30f, 0.0f, 7.5f, 0.0f}};
    float display[2][4] = {};
    NormaliseAccumulation(accumulation, display, 2, 1.0f);
    EXPECT_EQ(display[0][0], 0.125f);
    EXPECT_EQ(display[0][1], 0.0f);
    EXPECT_EQ(display[0][2], 3.0e30f);
    EXPECT_EQ(display[1][0], 1.0e-30f);
    EXPECT_EQ(display[1][2], 7.5f);
}

// The combined sweep against the two separate ones, bit for bit, over sums
// whose averages meet every case of both steps: for each awkward value v
// both v itself and v x passCount, so that at one pass the averages sit
// exactly on and beside every byte's first value. Each run has a buffer of
// its own, exactly as long as its cell count, with a sentinel in every
// fourth float and byte; the counts meet every length of the last, partial
// run of four and reach past the prefetching distance.
struct PassCase {
    const char* name;
    float passCount;
    bool reciprocalRoundsInFloat;  // 1 / passCount is not exact in single precision
};

class NormaliseAndToneMapMatchesTheSeparateSweeps : public ::testing::TestWithParam<PassCase> {};

TEST_P(NormaliseAndToneMapMatchesTheSeparateSweeps, DisplayAndPreviewBitForBit) {
    const float passCount = GetParam().passCount;
    std::vector<float> sums;
    for (const float v : AwkwardValues()) sums.insert(sums.end(), {v, v * passCount});
    const int32_t allCells = static_cast<int32_t>(sums.size() / 3);
    std::vector<float> accumulation(static_cast<size_t>(allCells) * 4);
    for (int32_t i = 0; i < allCells; ++i) {
        for (int c = 0; c < 3; ++c) accumulation[i * 4 + c] = sums[i * 3 + c];
        accumulation[i * 4 + 3] = NaN;  // never read: a NaN here would show if it were
    }

    if (GetParam().reciprocalRoundsInFloat) {
        // The fixture must tell a double-precision average from a single-precision one.
        int32_t differing = 0;
        for (const float s : sums) {
            const float single = (1.0f / passCount) * s;
            differing += !std::isnan(single) && static_cast<float>((1.0 / passCount) * s) != single;
        }
        ASSERT_GT(differing, 0);
    }

    const float DISPLAY_SENTINEL = 42.0f;
    const uint8_t PREVIEW_SENTINEL = 0xA5;
    for (const int32_t cells : {1, 2, 3, 4, 5, 6, 7, 8, 9, allCells - 2, allCells - 1, allCells}) {
        SCOPED_TRACE(::testing::Message() << cells << " cells, " << passCount << " passes");
        const std::vector<float> sumsRun(accumulation.begin(), accumulation.begin() + cells * 4);
        const auto* input = reinterpret_cast<const float(*)[4]>(sumsRun.data());
        std::vector<float> separateDisplay(sumsRun.size(), DISPLAY_SENTINEL);
        std::vector<uint8_t> separatePreview(sumsRun.size(), PREVIEW_SENTINEL);
        std::vector<float> combinedDisplay = separateDisplay;
        std::vector<uint8_t> combinedPreview = separatePreview;

        NormaliseAccumulation(input, reinterpret_cast<float(*)[4]>(separateDisplay.data()), cells,
                              passCount);
        ToneMapDisplay(reinterpret_cast<const float(*)[4]>(separateDisplay.data()),
                       reinterpret_cast<uint8_t(*)[4]>(separatePreview.data()), cells);
        NormaliseAndToneMap(input, reinterpret_cast<float(*)[4]>(combinedDisplay.data()),
                            reinterpret_cast<uint8_t(*)[4]>(combinedPreview.data()), cells,
                            passCount);

        for (int32_t i = 0; i < cells; ++i) {
            for (int c = 0; c < 4; ++c) {
                const size_t at = static_cast<size_t>(i) * 4 + c;
                ASSERT_EQ(std::memcmp(&combinedDisplay[at], &separateDisplay[at], sizeof(float)), 0)
                    << "cell " << i << " float " << c << " sum " << sumsRun[at] << ": "
                    << combinedDisplay[at] << " instead of " << separateDisplay[at];
                ASSERT_EQ(combinedPreview[at], separatePreview[at])
                    << "pixel " << i << " byte " << c << " average " << separateDisplay[at];
            }
            ASSERT_EQ(combinedDisplay[i * 4 + 3], DISPLAY_SENTINEL)
                << "cell " << i << ": the fourth float is not written";
            ASSERT_EQ(combinedPreview[i * 4 + 3], PREVIEW_SENTINEL)
                << "pixel " << i << ": the fourth byte is not written";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    PassCounts, NormaliseAndToneMapMatchesTheSeparateSweeps,
    ::testing::Values(PassCase{"first_pass", 1.0f, false},  // the averages are the sums
                      PassCase{"three", 3.0f, true}, PassCase{"seven", 7.0f, true},
                      PassCase{"thousand", 1000.0f, true},
                      PassCase{"last_countable", 16777216.0f, false}),
    [](const ::testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });

TEST(ToneMapChain, NegativeRedSumShowsAsZeroRedAndNaNAsZero) {
    const float accumulation[1][4] = {{-2.0f, NaN, 1.0f, 0.0f}};
    float display[1][4] = {};
    uint8_t preview[1][4] = {};
    NormaliseAccumulation(accumulation, display, 1, 2.0f);
    ToneMapDisplay(display, preview, 1);
    EXPECT_EQ(display[0][0], 0.0f);
    EXPECT_EQ(preview[0][0], 0);
    EXPECT_EQ(preview[0][1], 0);
    EXPECT_EQ(preview[0][2], 127);
    EXPECT_EQ(preview[0][3], 0);
}

}  // namespace
