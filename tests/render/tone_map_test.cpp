#include "render/tone_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "simd/simd_path.h"
#include "tests/support/long_form.h"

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

// The definitions, one value at a time: the display value is the sum times
// the reciprocal of the pass count, both at double precision, below 0 made 0
// (a NaN fails the test and stays), rounded to float; the byte is the value
// at most 1, at least 0, NaN as 0, times 255.9 at double precision,
// truncated.
float ExpectedAverage(float sum, float passCount) {
    double v = (1.0 / static_cast<double>(passCount)) * static_cast<double>(sum);
    if (v < 0.0) v = 0.0;
    return static_cast<float>(v);
}

int ExpectedByte(float value) {
    if (std::isnan(value)) return 0;
    const float x = value > 1.0f ? 1.0f : (value < 0.0f ? 0.0f : value);
    return static_cast<int>(static_cast<double>(x) * 255.9);
}

// Bit for bit, but any NaN for a NaN: the sign of a zero counts.
bool SameFloat(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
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

// Values the sweep must treat exactly as the one-value definitions do: every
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

TEST(ToneMapValue, EveryAwkwardValueAsTheDefinitionGivesIt) {
    for (const float v : AwkwardValues())
        ASSERT_EQ(static_cast<int>(ToneMapValue(v)), ExpectedByte(v)) << "value " << v;
}

const float DISPLAY_SENTINEL = 42.0f;
const uint8_t PREVIEW_SENTINEL = 0xA5;

// One sweep over buffers of its own, exactly as long as the cells, with a
// sentinel in every float and byte beforehand.
struct Sweep {
    std::vector<float> display;
    std::vector<uint8_t> preview;
};

Sweep RunSweep(const std::vector<float>& accumulation, float passCount, SimdPath path) {
    const int32_t cells = static_cast<int32_t>(accumulation.size() / 4);
    Sweep sweep{std::vector<float>(accumulation.size(), DISPLAY_SENTINEL),
                std::vector<uint8_t>(accumulation.size(), PREVIEW_SENTINEL)};
    NormaliseAndToneMap(path, reinterpret_cast<const float(*)[4]>(accumulation.data()),
                        reinterpret_cast<float(*)[4]>(sweep.display.data()),
                        reinterpret_cast<uint8_t(*)[4]>(sweep.preview.data()), cells, passCount);
    return sweep;
}

// The sweep's forms: the baseline one, and those built for wider
// instructions, each on its own path. Those the processor lacks are skipped.
class SweepOnEveryPath : public ::testing::TestWithParam<SimdPath> {
protected:
    void SetUp() override {
        if (!SimdPathAvailable(GetParam())) GTEST_SKIP() << "this processor has no such path";
    }
};

std::string PathName(const ::testing::TestParamInfo<SimdPath>& info) {
    return SimdPathName(info.param);
}

// Every cell of a sweep against the definitions: r, g, b of the display bit
// for bit, the bytes from the display values the definition gives, and the
// fourth float and byte as they were.
::testing::AssertionResult MatchesTheDefinitions(const std::vector<float>& accumulation,
                                                 float passCount, const Sweep& sweep) {
    for (size_t i = 0; i < accumulation.size() / 4; ++i) {
        for (size_t c = 0; c < 3; ++c) {
            const size_t at = i * 4 + c;
            const float average = ExpectedAverage(accumulation[at], passCount);
            if (!SameFloat(sweep.display[at], average))
                return ::testing::AssertionFailure()
                       << "cell " << i << " channel " << c << " sum " << accumulation[at] << ": "
                       << sweep.display[at] << " instead of " << average;
            if (sweep.preview[at] != ExpectedByte(average))
                return ::testing::AssertionFailure()
                       << "pixel " << i << " channel " << c << " average " << average << ": "
                       << int{sweep.preview[at]} << " instead of " << ExpectedByte(average);
        }
        if (sweep.display[i * 4 + 3] != DISPLAY_SENTINEL)
            return ::testing::AssertionFailure() << "cell " << i << ": the fourth float written";
        if (sweep.preview[i * 4 + 3] != PREVIEW_SENTINEL)
            return ::testing::AssertionFailure() << "pixel " << i << ": the fourth byte written";
    }
    return ::testing::AssertionSuccess();
}

TEST_P(SweepOnEveryPath, FillsRedGreenBlueInOrderAndLeavesTheFourthFloatAndByte) {
    // Two passes: the averages are half the sums.
    const std::vector<float> accumulation = {2.0f, 1.0f, 0.0f,  7.0f, 0.0f, NaN,
                                             4.0f, 7.0f, -2.0f, 0.5f, 1.5f, 7.0f};
    const Sweep sweep = RunSweep(accumulation, 2.0f, GetParam());
    const float display[3][3] = {{1.0f, 0.5f, 0.0f}, {0.0f, NaN, 2.0f}, {0.0f, 0.25f, 0.75f}};
    const int preview[3][3] = {{255, 127, 0}, {0, 0, 255}, {0, 63, 191}};
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_TRUE(SameFloat(sweep.display[i * 4 + c], display[i][c]))
                << "cell " << i << " float " << c << ": " << sweep.display[i * 4 + c];
            EXPECT_EQ(sweep.preview[i * 4 + c], preview[i][c]) << "pixel " << i << " byte " << c;
        }
        EXPECT_EQ(sweep.display[i * 4 + 3], DISPLAY_SENTINEL) << "cell " << i;
        EXPECT_EQ(sweep.preview[i * 4 + 3], PREVIEW_SENTINEL) << "pixel " << i;
    }
    // A negative sum shows as +0, not -0.
    EXPECT_FALSE(std::signbit(sweep.display[8]));
}

TEST_P(SweepOnEveryPath, DividesAtDoublePrecisionAndClearsNegatives) {
    const std::vector<float> accumulation = {
        7.0f,  10.0f, 0.3f, 0.0f,  // thirds, where a float reciprocal rounds differently
        -3.0f, 1.7f,  0.0f, 0.0f,  // a negative sum shows as 0
        NaN,   -INF,  INF,  0.0f,  // NaN is kept in the display and shows as 0; -inf is negative
        1.0f,  2.0f,  3.0f, 0.0f,  // the last an average of exactly 1
    };
    const Sweep sweep = RunSweep(accumulation, 3.0f, GetParam());

    const double inv = 1.0 / 3.0;
    EXPECT_EQ(sweep.display[0], static_cast<float>(inv * 7.0));
    EXPECT_NE(sweep.display[0], (1.0f / 3.0f) * 7.0f)
        << "the case must tell double from single precision";
    EXPECT_EQ(sweep.display[1], static_cast<float>(inv * 10.0));
    EXPECT_EQ(sweep.display[2], static_cast<float>(inv * static_cast<double>(0.3f)));
    EXPECT_EQ(sweep.display[4], 0.0f);
    EXPECT_FALSE(std::signbit(sweep.display[4]));
    EXPECT_EQ(sweep.display[5], static_cast<float>(inv * static_cast<double>(1.7f)));
    EXPECT_TRUE(std::isnan(sweep.display[8]));
    EXPECT_EQ(sweep.display[9], 0.0f);
    EXPECT_EQ(sweep.display[10], INF);
    EXPECT_EQ(sweep.display[14], 1.0f);

    const int preview[4][3] = {{255, 255, 25}, {0, 145, 0}, {0, 0, 255}, {85, 170, 255}};
    for (int i = 0; i < 4; ++i) {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(sweep.preview[i * 4 + c], preview[i][c]) << "pixel " << i << " byte " << c;
    }
    EXPECT_TRUE(MatchesTheDefinitions(accumulation, 3.0f, sweep));
}

TEST_P(SweepOnEveryPath, FirstPassCopiesTheSumsWithNegativesCleared) {
    const std::vector<float> accumulation = {0.125f,   -0.5f, 3.0e30f, 0.0f,
                                             1.0e-30f, 0.0f,  7.5f,    0.0f};
    const Sweep sweep = RunSweep(accumulation, 1.0f, GetParam());
    const float display[2][3] = {{0.125f, 0.0f, 3.0e30f}, {1.0e-30f, 0.0f, 7.5f}};
    const int preview[2][3] = {{31, 0, 255}, {0, 0, 255}};
    for (int i = 0; i < 2; ++i) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(sweep.display[i * 4 + c], display[i][c]) << "cell " << i << " float " << c;
            EXPECT_EQ(sweep.preview[i * 4 + c], preview[i][c]) << "pixel " << i << " byte " << c;
        }
    }
}

// Whole buffers against the definitions, over sums whose averages meet every
// case of both steps: for each awkward value v both v itself and v x
// passCount, so that the averages sit exactly on and beside every byte's
// first value. The fourth float of every cell is a NaN, which would show if
// it were read into a channel. The lengths meet every length of the last,
// partial run of four and reach past the prefetching distance.
struct PassCase {
    const char* name;
    float passCount;
    bool reciprocalRoundsInFloat;  // 1 / passCount is not exact in single precision
};

class NormaliseAndToneMapBuffers : public ::testing::TestWithParam<std::tuple<PassCase, SimdPath>> {
protected:
    void SetUp() override {
        if (!SimdPathAvailable(std::get<1>(GetParam())))
            GTEST_SKIP() << "this processor has no such path";
    }
};

TEST_P(NormaliseAndToneMapBuffers, EveryCellAsTheDefinitionsGiveIt) {
    const auto [passCase, path] = GetParam();
    const float passCount = passCase.passCount;
    std::vector<float> sums;
    for (const float v : AwkwardValues()) sums.insert(sums.end(), {v, v * passCount});
    const int32_t allCells = static_cast<int32_t>(sums.size() / 3);
    std::vector<float> accumulation(static_cast<size_t>(allCells) * 4);
    for (int32_t i = 0; i < allCells; ++i) {
        for (int c = 0; c < 3; ++c) accumulation[i * 4 + c] = sums[i * 3 + c];
        accumulation[i * 4 + 3] = NaN;
    }

    if (passCase.reciprocalRoundsInFloat) {
        // The fixture must tell a double-precision average from a single-precision one.
        int32_t differing = 0;
        for (const float s : sums) {
            const float single = (1.0f / passCount) * s;
            differing += !std::isnan(single) && static_cast<float>((1.0 / passCount) * s) != single;
        }
        ASSERT_GT(differing, 0);
    }

    for (const int32_t cells : {1, 2, 3, 4, 5, 6, 7, 8, 9, allCells - 2, allCells - 1, allCells}) {
        SCOPED_TRACE(::testing::Message() << cells << " cells, " << passCount << " passes");
        const std::vector<float> run(accumulation.begin(), accumulation.begin() + cells * 4);
        EXPECT_TRUE(MatchesTheDefinitions(run, passCount, RunSweep(run, passCount, path)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    PassCounts, NormaliseAndToneMapBuffers,
    ::testing::Combine(
        ::testing::Values(PassCase{"first_pass", 1.0f, false},  // the averages are the sums
                          PassCase{"three", 3.0f, true}, PassCase{"seven", 7.0f, true},
                          PassCase{"thousand", 1000.0f, true},
                          PassCase{"last_countable", 16777216.0f, false}),
        ::testing::ValuesIn(SIMD_PATHS)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" +
               SimdPathName(std::get<1>(info.param));
    });

INSTANTIATE_TEST_SUITE_P(Paths, SweepOnEveryPath, ::testing::ValuesIn(SIMD_PATHS), PathName);

// After one pass the display value is the sum itself (or +0 for a negative
// one), so a sweep with passCount 1 puts every float it is given through the
// tone map: each byte must be ToneMapValue of its display value. Runs of bit
// patterns, three to a cell; the fourth float is a NaN and must be left alone,
// as must the fourth byte.
::testing::AssertionResult SweepMatchesToneMapValue(const std::vector<uint32_t>& bits,
                                                    SimdPath path) {
    const size_t cells = (bits.size() + 2) / 3;
    std::vector<float> accumulation(cells * 4, NaN);
    for (size_t k = 0; k < bits.size(); ++k)
        accumulation[k / 3 * 4 + k % 3] = std::bit_cast<float>(bits[k]);
    const Sweep sweep = RunSweep(accumulation, 1.0f, path);
    for (size_t i = 0; i < cells; ++i) {
        for (size_t c = 0; c < 3; ++c) {
            const size_t at = i * 4 + c;
            const float sum = accumulation[at];
            const float average = sum < 0.0f ? 0.0f : sum;
            if (!SameFloat(sweep.display[at], average))
                return ::testing::AssertionFailure()
                       << "sum bits 0x" << std::hex << std::bit_cast<uint32_t>(sum) << ": display "
                       << sweep.display[at] << " instead of " << average;
            if (sweep.preview[at] != ToneMapValue(sweep.display[at]))
                return ::testing::AssertionFailure()
                       << "display " << sweep.display[at] << " (bits 0x" << std::hex
                       << std::bit_cast<uint32_t>(sweep.display[at]) << "): byte " << std::dec
                       << int{sweep.preview[at]} << " instead of "
                       << int{ToneMapValue(sweep.display[at])};
        }
        if (sweep.display[i * 4 + 3] != DISPLAY_SENTINEL ||
            sweep.preview[i * 4 + 3] != PREVIEW_SENTINEL)
            return ::testing::AssertionFailure()
                   << "cell " << i << ": the fourth float or byte written";
    }
    return ::testing::AssertionSuccess();
}

// The floats where the steps could part from their definitions: every
// exponent of both signs with the extreme and some middle mantissas (zeros,
// subnormals, infinities and NaNs of every kind among them), and every float
// within 64 steps of each byte's first value, of 1 and of 0.
std::vector<uint32_t> SpecialFloatBits() {
    std::vector<uint32_t> bits;
    std::mt19937 random(3);
    for (uint32_t sign : {0u, 0x80000000u}) {
        for (uint32_t exponent = 0; exponent < 256; ++exponent) {
            for (uint32_t mantissa : {0u, 1u, 2u, 0x400000u, 0x400001u, 0x7FFFFEu, 0x7FFFFFu,
                                      static_cast<uint32_t>(random()) & 0x7FFFFFu})
                bits.push_back(sign | exponent << 23 | mantissa);
        }
    }
    std::vector<float> centres = {0.0f, 1.0f};
    for (int k = 1; k <= 255; ++k) centres.push_back(FirstValueOf(k));
    for (const float centre : centres) {
        const int64_t middle = std::bit_cast<int32_t>(centre);
        for (int64_t b = std::max<int64_t>(middle - 64, 0); b <= middle + 64; ++b)
            bits.push_back(static_cast<uint32_t>(b));
    }
    return bits;
}

TEST(ToneMapValue, SpecialFloatsAsTheDefinitionGivesThem) {
    for (const uint32_t b : SpecialFloatBits()) {
        const float v = std::bit_cast<float>(b);
        ASSERT_EQ(static_cast<int>(ToneMapValue(v)), ExpectedByte(v)) << "bits 0x" << std::hex << b;
    }
}

TEST_P(SweepOnEveryPath, SweepOfSpecialFloatsIsToneMapValueOfEach) {
    const std::vector<uint32_t> bits = SpecialFloatBits();
    // Every offset of the values against the runs of four cells.
    for (size_t skip = 0; skip < 12; ++skip) {
        SCOPED_TRACE(::testing::Message() << "from value " << skip);
        EXPECT_TRUE(SweepMatchesToneMapValue({bits.begin() + skip, bits.end()}, GetParam()));
    }
}

// Every float, 2^32 bit patterns, on each path.
TEST_P(SweepOnEveryPath, LongFormSweepOfEveryFloatIsToneMapValueOfEach) {
    if (!LongFormAsked()) GTEST_SKIP() << "KIRUNE_LONG=1 runs it (about 8 s a path on six cores)";
    constexpr uint64_t CHUNK = 3 << 16;
    constexpr uint64_t CHUNKS = ((uint64_t{1} << 32) + CHUNK - 1) / CHUNK;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<uint64_t> next{0};
    std::atomic<bool> failed{false};
    std::string failure;
    std::mutex failureLock;
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            std::vector<uint32_t> bits;
            for (uint64_t chunk; !failed && (chunk = next++) < CHUNKS;) {
                const uint64_t begin = chunk * CHUNK;
                const uint64_t end = std::min(begin + CHUNK, uint64_t{1} << 32);
                bits.resize(end - begin);
                for (uint64_t b = begin; b < end; ++b) bits[b - begin] = static_cast<uint32_t>(b);
                const ::testing::AssertionResult result =
                    SweepMatchesToneMapValue(bits, GetParam());
                if (!result) {
                    std::lock_guard<std::mutex> guard(failureLock);
                    if (!failed.exchange(true)) failure = result.message();
                }
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_FALSE(failed) << failure;
}

}  // namespace
