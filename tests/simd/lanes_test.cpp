// The lane type against the plain operations it stands for: every lane of
// an operation on W lanes must be the plain float, double or int32_t
// operation on that lane's values, bit for bit, special values included.

#include "simd/lanes.h"

// Eight and sixteen lanes are wider than this file's registers; the lanes
// are passed only between functions inlined into each other.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

// Values where lane arithmetic could part from the plain one: signed zeros,
// infinities, NaN, subnormals, the ends of the float range, and numbers
// whose sums and products round.
std::vector<float> AwkwardFloats() {
    const float inf = std::numeric_limits<float>::infinity();
    // Some literals are chosen for how they round: 16777217 is 2^24 + 1, which a float cannot
    // hold, so it is stored as 16777216.
    std::vector<float> values = {0.0f,        -0.0f, 1.0f,   -1.0f,         0.1f,    1e-45f,
                                 -3e-39f,     inf,   -inf,   std::nanf(""), 3.4e38f, 1.1754944e-38f,
                                 0.33333334f, 2.5f,  -7.75f, 16777217.0f};
    // The seed is fixed, so each call returns the same list and a failure can be repeated. The
    // list is filled up to 256 values, a multiple of all the widths tested, so OverPairs leaves no
    // tail unvisited.
    std::mt19937 random(7);
    std::uniform_int_distribution<uint32_t> bits;
    while (values.size() < 256) values.push_back(std::bit_cast<float>(bits(random)));
    return values;
}

// Comparing bits tells +0 from -0, which == would not. Two NaNs count as equal whatever their sign
// and payload, since the plain operation and the lane one may produce different ones.
bool Same(float a, float b) {
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b) ||
           (std::isnan(a) && std::isnan(b));
}
bool Same(double a, double b) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) ||
           (std::isnan(a) && std::isnan(b));
}

template <typename T>
class LanesTest : public testing::Test {};

// Typed tests are parameterised by types, not numbers, so the lane count is wrapped in a type and
// read back as TypeParam::W.
template <int N>
struct Width {
    static constexpr int W = N;
};
using Widths = testing::Types<Width<4>, Width<8>, Width<16>>;
TYPED_TEST_SUITE(LanesTest, Widths);

// Runs check(a, b, lane) over every pair of awkward values, W at a time:
// a's lanes walk the list, b's walk it shifted, so each lane sees other pairs.
template <int W, typename Check>
void OverPairs(Check check) {
    const std::vector<float> v = AwkwardFloats();
    for (size_t first = 0; first + W <= v.size(); first += W) {
        // Shift 0 pairs each value with itself, which gives cases such as inf - inf and 0 / 0. At
        // shift 7 the first lane pairs 0 with infinity, whose product is NaN.
        for (size_t shift = 0; shift < v.size(); shift += 7) {
            float a[W], b[W];
            for (int i = 0; i < W; ++i) {
                a[i] = v[first + i];
                // The index wraps round, so the last blocks still find partners when the shift
                // runs past the end of the list.
                b[i] = v[(first + i + shift) % v.size()];
            }
            // The check gets the same values twice, as lanes and as plain arrays. The arrays live
            // only for this round, so it must not keep the pointers.
            check(Load<W>(a), Load<W>(b), a, b);
        }
    }
}

TYPED_TEST(LanesTest, ArithmeticIsThePlainOperationInEachLane) {
    constexpr int W = TypeParam::W;
    // A failed ASSERT returns from the lambda only, so OverPairs carries on with the next pairs
    // and one fault can be reported many times.
    OverPairs<W>([](FloatLanes<W> x, FloatLanes<W> y, const float* a, const float* b) {
        const FloatLanes<W> sum = x + y, difference = x - y, product = x * y, quotient = x / y;
        const FloatLanes<W> negated = -x, root = Sqrt(x);
        // The product of two finite floats is exact in double: 24 by 24 significant bits need at
        // most 48 of the 53. The narrowing below therefore rounds just once, and 3.4e38 squared,
        // finite here, becomes infinity there.
        const DoubleLanes<W> wide = ToDouble(x) * ToDouble(y);
        const FloatLanes<W> narrowed = ToFloat(wide);
        for (int i = 0; i < W; ++i) {
            ASSERT_TRUE(Same(Lane(sum, i), a[i] + b[i])) << a[i] << " + " << b[i];
            ASSERT_TRUE(Same(Lane(difference, i), a[i] - b[i])) << a[i] << " - " << b[i];
            ASSERT_TRUE(Same(Lane(product, i), a[i] * b[i])) << a[i] << " * " << b[i];
            ASSERT_TRUE(Same(Lane(quotient, i), a[i] / b[i])) << a[i] << " / " << b[i];
            // Negation has to flip the sign bit. Computing 0 - x instead would turn +0 into +0
            // rather than -0, and Same would notice.
            ASSERT_TRUE(Same(Lane(negated, i), -a[i])) << a[i];
            ASSERT_TRUE(Same(Lane(root, i), std::sqrt(a[i]))) << a[i];
            const double plainWide = static_cast<double>(a[i]) * static_cast<double>(b[i]);
            ASSERT_TRUE(Same(Lane(wide, i), plainWide)) << a[i] << " * " << b[i];
            ASSERT_TRUE(Same(Lane(narrowed, i), static_cast<float>(plainWide)));
        }
    });
}

TYPED_TEST(LanesTest, ComparisonsAndSelectFollowThePlainOnes) {
    constexpr int W = TypeParam::W;
    OverPairs<W>([](FloatLanes<W> x, FloatLanes<W> y, const float* a, const float* b) {
        const FloatLanes<W> less = Select(x < y, x, y);
        // With a NaN in either operand, x > y is false and its negation true, so x is kept.
        // Rewriting the condition as x <= y would pick 0 in that lane.
        const FloatLanes<W> notGreater = Select(!(x > y), x, 0.0f);
        const FloatLanes<W> both = Select(x >= 0.0f && y != 1.0f, 1.0f, y);
        const FloatLanes<W> either = Select(x <= 0.0f || x == y, x, 2.0f);
        const DoubleLanes<W> dx = ToDouble(x);
        // A comparison of double lanes must yield a mask that can choose between float lanes,
        // although the compared elements are twice as wide.
        const FloatLanes<W> doubleLess = Select(dx < ToDouble(y), 1.0f, FloatLanes<W>(0.0f));
        // A true lane converts to 1, as a bool does, not to the -1 that the masks in the store
        // test below hold.
        const IntLanes<W> asInt = ToInt(x > y);
        for (int i = 0; i < W; ++i) {
            ASSERT_TRUE(Same(Lane(less, i), a[i] < b[i] ? a[i] : b[i]));
            ASSERT_TRUE(Same(Lane(notGreater, i), !(a[i] > b[i]) ? a[i] : 0.0f));
            ASSERT_TRUE(Same(Lane(both, i), a[i] >= 0.0f && b[i] != 1.0f ? 1.0f : b[i]));
            ASSERT_TRUE(Same(Lane(either, i), a[i] <= 0.0f || a[i] == b[i] ? a[i] : 2.0f));
            ASSERT_EQ(Lane(doubleLess, i), double{a[i]} < double{b[i]} ? 1.0f : 0.0f);
            ASSERT_EQ(Lane(asInt, i), a[i] > b[i] ? 1 : 0);
        }
        // The expected answer is worked out by a plain loop in a lambda called on the spot. A NaN
        // lane compares false, so it never makes Any true, and a single one makes All false.
        ASSERT_EQ(Any(x < y), [&] {
            bool any = false;
            for (int i = 0; i < W; ++i) any |= a[i] < b[i];
            return any;
        }());
        ASSERT_EQ(All(x < y), [&] {
            bool all = true;
            for (int i = 0; i < W; ++i) all &= a[i] < b[i];
            return all;
        }());
    });
}

TYPED_TEST(LanesTest, WordsConvertAndGatherLaneByLane) {
    constexpr int W = TypeParam::W;
    std::mt19937 random(11);
    int32_t table[64];
    float floats[64];
    for (int i = 0; i < 64; ++i) {
        table[i] = static_cast<int32_t>(random());
        // The generator's result type may be wider than 32 bits, and bit_cast needs equal sizes,
        // hence the cast to uint32_t first.
        floats[i] = std::bit_cast<float>(static_cast<uint32_t>(random()));
    }
    for (int round = 0; round < 64; ++round) {
        int32_t words[W], index[W];
        for (int i = 0; i < W; ++i) {
            words[i] = static_cast<int32_t>(random());
            // The remainder keeps each index within 0 to 63, the bounds of both tables that Gather
            // reads.
            index[i] = static_cast<int32_t>(random() % 64);
        }
        const IntLanes<W> w = Load<W>(words), k = Load<W>(index);
        const IntLanes<W> mixed = (w ^ 0x5a5a5a5a) + (w & 0xff) - (w | 3);
        const DoubleLanes<W> exact = ToDouble(w);
        const FloatLanes<W> rounded = ToFloat(w), bits = FloatOfBits(w);
        const IntLanes<W> gathered = Gather(table, k);
        const FloatLanes<W> gatheredFloats = Gather(floats, k);
        for (int i = 0; i < W; ++i) {
            const uint32_t u = static_cast<uint32_t>(words[i]);
            // The plain side is worked out unsigned, because signed overflow is undefined while
            // the lanes are expected to wrap modulo 2^32. For u = 0 it gives 0x5a5a5a5a + 0 - 3 =
            // 0x5a5a5a57.
            const uint32_t plain = (u ^ 0x5a5a5a5au) + (u & 0xffu) - (u | 3u);
            ASSERT_EQ(static_cast<uint32_t>(Lane(mixed, i)), plain);
            // Every int32_t fits exactly in a double. The conversion to float below may round
            // instead: 2147483647 becomes 2147483648.
            ASSERT_EQ(Lane(exact, i), static_cast<double>(words[i]));
            ASSERT_EQ(Lane(rounded, i), static_cast<float>(words[i]));
            ASSERT_TRUE(Same(Lane(bits, i), std::bit_cast<float>(words[i])));
            // Same lets any NaN pass for another, so the trip back to words is what shows that NaN
            // patterns keep their bits too.
            ASSERT_EQ(Lane(BitsOf(bits), i), words[i]);
            ASSERT_EQ(Lane(gathered, i), table[index[i]]);
            ASSERT_TRUE(Same(Lane(gatheredFloats, i), floats[index[i]]));
        }
        int32_t stored[W];
        Store(stored, mixed);
        for (int i = 0; i < W; ++i) ASSERT_EQ(stored[i], Lane(mixed, i));
    }
}

// A value spread over the lanes keeps its bits: -0 stays -0, and a NaN's
// payload survives.
TYPED_TEST(LanesTest, BroadcastKeepsEveryBit) {
    constexpr int W = TypeParam::W;
    for (const float value : AwkwardFloats()) {
        const FloatLanes<W> lanes = value;
        const DoubleLanes<W> wide = static_cast<double>(value);
        for (int i = 0; i < W; ++i) {
            // The bits are compared directly here, since Same would accept a NaN whose payload had
            // changed.
            ASSERT_EQ(std::bit_cast<uint32_t>(Lane(lanes, i)), std::bit_cast<uint32_t>(value));
            ASSERT_EQ(std::bit_cast<uint64_t>(Lane(wide, i)),
                      std::bit_cast<uint64_t>(static_cast<double>(value)));
        }
    }
}

TYPED_TEST(LanesTest, LaneBitsMinLeastAndAbsFollowThePlainOnes) {
    constexpr int W = TypeParam::W;
    OverPairs<W>([](FloatLanes<W> x, FloatLanes<W> y, const float* a, const float* b) {
        // Bit i of the result belongs to lane i: with lanes 0 and 2 true, the value is 5.
        const uint32_t less = LaneBits(x < y);
        const FloatLanes<W> lesser = Min(x, y), magnitude = Abs(x);
        // Starting from infinity gives the right answer even for a block holding nothing smaller.
        float least = std::numeric_limits<float>::infinity();
        bool anyNan = false;
        for (int i = 0; i < W; ++i) {
            ASSERT_EQ(less >> i & 1, a[i] < b[i] ? 1u : 0u) << a[i] << " < " << b[i];
            ASSERT_TRUE(Same(Lane(lesser, i), a[i] < b[i] ? a[i] : b[i])) << a[i] << ", " << b[i];
            ASSERT_TRUE(Same(Lane(magnitude, i), std::fabs(a[i]))) << a[i];
            anyNan |= std::isnan(a[i]);
            if (a[i] < least) least = a[i];
        }
        // No bits may be set above the last lane. The shift is defined because W is at most 16,
        // below the 32 bits of the word.
        ASSERT_EQ(less >> W, 0u);
        // Shuffled takes its lane numbers as template arguments, so they are made from an index
        // sequence at compile time. For W = 4 they are 3, 2, 1, 0.
        const FloatLanes<W> reversed = [&]<std::size_t... I>(std::index_sequence<I...>) {
            return Shuffled<(W - 1 - static_cast<int>(I))...>(x);
        }
        (std::make_index_sequence<W>{});
        for (int i = 0; i < W; ++i) ASSERT_TRUE(Same(Lane(reversed, i), a[W - 1 - i]));
        // With a NaN in the block, the least value depends on the order in which lanes are
        // compared, so LeastLane is checked only without one. The return leaves this pair, not the
        // whole test.
        if (anyNan) return;
        const FloatLanes<W> leastLanes = LeastLane(x);
        // The least value is expected in every lane. Plain equality is enough: if both zeros tie
        // for least, either sign is accepted.
        for (int i = 0; i < W; ++i) ASSERT_EQ(Lane(leastLanes, i), least);
    });
}

TEST(OneLane, IsThePlainTypes) {
    // With one lane the types are the built-in ones, so code written for W lanes also compiles as
    // ordinary scalar code, with bool as its mask.
    static_assert(std::is_same_v<Lanes<1>::Float, float>);
    static_assert(std::is_same_v<Lanes<1>::Int, int32_t>);
    static_assert(std::is_same_v<Lanes<1>::Double, double>);
    static_assert(std::is_same_v<Lanes<1>::Mask, bool>);
    const float x = 2.0f;
    EXPECT_EQ(Select(x > 1.0f, x, 0.0f), 2.0f);
    EXPECT_EQ(Load<1>(&x), 2.0f);
    EXPECT_EQ(ToInt(x < 1.0f), 0);
    EXPECT_EQ(LaneBits(x > 1.0f), 1u);
    EXPECT_EQ(Min(-0.0f, 0.0f), 0.0f);
    // The equality above cannot see the sign of a zero. Since -0 < +0 is false, Min must return
    // its second operand, +0.
    EXPECT_FALSE(std::signbit(Min(-0.0f, 0.0f)));
    EXPECT_EQ(Abs(-x), 2.0f);
}

// ---- Clamps, narrowing, masked stores and shifts -----------------------------

template <typename T>
class LaneKernelsTest : public testing::Test {};
// Two lanes as well: the SSE2 forms of the conversions and of the narrowing
// to bytes take pairs.
using KernelWidths = testing::Types<Width<2>, Width<4>, Width<8>, Width<16>>;
TYPED_TEST_SUITE(LaneKernelsTest, KernelWidths);

// Both functions return the second operand when the two are equal or either is NaN, so swapping
// the arguments can change the result.
TYPED_TEST(LaneKernelsTest, MaxAndMinAreTheirTernariesSignedZerosAndNaNsIncluded) {
    constexpr int W = TypeParam::W;
    OverPairs<W>([](FloatLanes<W> x, FloatLanes<W> y, const float* a, const float* b) {
        // The operand order of the clamp matters for NaN: Max(NaN, 0) gives 0, and Min(1, 0) keeps
        // it, whereas Max(0, NaN) would give NaN. Ordinary values go as expected: -7.75 becomes 0
        // and 2.5 becomes 1.
        const FloatLanes<W> most = Max(x, y), least = Min(x, y),
                            bounded = Min(FloatLanes<W>(1.0f), Max(x, FloatLanes<W>(0.0f)));
        const DoubleLanes<W> mostWide = Max(ToDouble(x), ToDouble(y));
        const DoubleLanes<W> leastWide = Min(ToDouble(x), ToDouble(y));
        // The narrowing is tested again because this suite also runs with two lanes, which the
        // earlier one does not.
        const FloatLanes<W> narrowed = ToFloat(ToDouble(x) * ToDouble(y));
        for (int i = 0; i < W; ++i) {
            const double da = a[i], db = b[i];
            ASSERT_TRUE(Same(Lane(most, i), a[i] > b[i] ? a[i] : b[i])) << a[i] << ", " << b[i];
            ASSERT_TRUE(Same(Lane(least, i), a[i] < b[i] ? a[i] : b[i])) << a[i] << ", " << b[i];
            const float atLeast0 = a[i] > 0.0f ? a[i] : 0.0f;
            ASSERT_TRUE(Same(Lane(bounded, i), 1.0f < atLeast0 ? 1.0f : atLeast0)) << a[i];
            ASSERT_TRUE(Same(Lane(mostWide, i), da > db ? da : db)) << a[i] << ", " << b[i];
            ASSERT_TRUE(Same(Lane(leastWide, i), da < db ? da : db)) << a[i] << ", " << b[i];
            ASSERT_TRUE(Same(Lane(narrowed, i), static_cast<float>(da * db)));
        }
    });
    // These calls take plain numbers, so the scalar overloads are held to the same ternaries.
    EXPECT_TRUE(Same(Max(0.0, -0.0), -0.0));
    EXPECT_TRUE(Same(Min(1.0f, std::nanf("")), std::nanf("")));
    // Loaded, not broadcast: FloatLanes(-0.0f) fills its lanes with 0 + -0,
    // which is +0.
    float zeros[W], minusZeros[W];
    for (int i = 0; i < W; ++i) zeros[i] = 0.0f, minusZeros[i] = -0.0f;
    EXPECT_TRUE(Same(Lane(Max(Load<W>(zeros), Load<W>(minusZeros)), W - 1), -0.0f));
    EXPECT_TRUE(Same(Lane(Min(Load<W>(minusZeros), Load<W>(zeros)), W - 1), 0.0f));
}

// What the conversion to words answers: the value truncated where it is
// within int32_t, INT32_MIN for the rest and for NaN.
int32_t TruncatedOrMin(double x) {
    // The limits are exclusive: -2147483648.99 passes and truncates to -2147483648, while
    // 2147483648.0 is refused. NaN fails both comparisons. The test must come before the cast,
    // which is undefined for values outside int32_t.
    return x > -2147483649.0 && x < 2147483648.0 ? static_cast<int32_t>(x) : INT32_MIN;
}

TYPED_TEST(LaneKernelsTest, TruncationGivesIntMinBeyondTheWordsAndForNaN) {
    constexpr int W = TypeParam::W;
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values = {
        0.0,          -0.0,          0.99,         -0.99,         255.9,          -255.9,
        2147483647.0, 2147483647.99, 2147483648.0, -2147483648.0, -2147483648.99, -2147483649.0,
        1e300,        -1e300,        inf,          -inf,          std::nan(""),   5e-324,
        -5e-324,      123456.75};
    std::mt19937_64 random(13);
    // Filling goes on until the size is a multiple of W, so the last Load below does not read past
    // the end.
    while (values.size() % W != 0 || values.size() < 256)
        values.push_back(std::bit_cast<double>(random()));
    for (size_t first = 0; first < values.size(); first += W) {
        const IntLanes<W> words = TruncateToInt(Load<W>(values.data() + first));
        for (int i = 0; i < W; ++i)
            ASSERT_EQ(Lane(words, i), TruncatedOrMin(values[first + i])) << values[first + i];
    }
    for (const double v : values) ASSERT_EQ(TruncateToInt(v), TruncatedOrMin(v)) << v;
}

TYPED_TEST(LaneKernelsTest, MaskedStoresLeaveTheOtherLanesMemoryAlone) {
    constexpr int W = TypeParam::W;
    // N * W is 16 at each width: eight sets of two lanes, or one set of sixteen.
    constexpr int N = 16 / W;  // sets of words for the bytes
    std::mt19937 random(17);
    const float SENTINEL = -42.5f;
    const uint8_t BYTE_SENTINEL = 0x5A;
    // The values sit on both sides of 0 and 255, where saturation starts, and of 127 and 128,
    // where a signed byte would end. The draw below picks among exactly these twelve.
    const int32_t edges[] = {INT32_MIN, -256, -1, 0, 1, 127, 128, 254, 255, 256, 1000, INT32_MAX};
    for (int round = 0; round < 200; ++round) {
        float values[W];
        int32_t words[N * W];
        MaskLanes<W> m;
        MaskLanes<N * W> byteMask;
        for (int i = 0; i < W; ++i) {
            values[i] = std::bit_cast<float>(static_cast<uint32_t>(random()));
            // A mask lane is either all ones (-1) or all zeros.
            m.v[i] = random() % 2 ? -1 : 0;
        }
        for (int i = 0; i < N * W; ++i) {
            // The words not taken from the edges lie between -200 and 399, so some fall below a
            // byte's range and some above it. The cast comes before the subtraction, which would
            // otherwise be unsigned and wrap.
            words[i] =
                random() % 2 ? edges[random() % 12] : static_cast<int32_t>(random() % 600) - 200;
            byteMask.v[i] = random() % 2 ? -1 : 0;
        }
        // Against the padding on both sides as well.
        float stored[W + 2];
        uint8_t bytes[N * W + 2];
        for (float& f : stored) f = SENTINEL;
        for (uint8_t& b : bytes) b = BYTE_SENTINEL;
        // Writing starts one element in, leaving a sentinel before and after the lanes to show a
        // store that strays outside them.
        StoreWhere(stored + 1, m, Load<W>(values));
        IntLanes<W> sets[N];
        for (int n = 0; n < N; ++n) sets[n] = Load<W>(words + n * W);
        // The mask runs across the sets in order: with W = 4, byte 6 is governed by mask lane 6
        // and comes from lane 2 of set 1.
        StoreBytesWhere(bytes + 1, byteMask, sets);

        ASSERT_EQ(stored[0], SENTINEL);
        ASSERT_EQ(stored[W + 1], SENTINEL);
        for (int i = 0; i < W; ++i)
            ASSERT_TRUE(Same(stored[i + 1], m.v[i] ? values[i] : SENTINEL)) << "lane " << i;
        ASSERT_EQ(bytes[0], BYTE_SENTINEL);
        ASSERT_EQ(bytes[N * W + 1], BYTE_SENTINEL);
        for (int i = 0; i < N * W; ++i) {
            const int expected = byteMask.v[i] ? SaturateToByte(words[i]) : BYTE_SENTINEL;
            ASSERT_EQ(bytes[i + 1], expected) << "word " << words[i] << " in lane " << i;
        }
    }
    // The loop above takes its expected bytes from SaturateToByte, so that function is pinned down
    // here by fixed answers.
    EXPECT_EQ(SaturateToByte(-7), 0);
    EXPECT_EQ(SaturateToByte(300), 255);
    EXPECT_EQ(SaturateToByte(200), 200);
}

TYPED_TEST(LaneKernelsTest, ShiftsAreThoseOfUnsignedWords) {
    constexpr int W = TypeParam::W;
    std::mt19937 random(19);
    for (int round = 0; round < 64; ++round) {
        uint32_t words[W];
        for (uint32_t& w : words) w = static_cast<uint32_t>(random());
        words[0] |= 0x80000000u;  // the top bit set: an arithmetic shift would copy it
        // Reading uint32_t objects through an int32_t pointer is allowed, as the two are the
        // signed and unsigned forms of one type.
        const IntLanes<W> x = Load<W>(reinterpret_cast<const int32_t*>(words));
        // The counts run from no shift to 31, the largest that is defined for a 32-bit word.
        for (int n : {0, 1, 7, 11, 15, 18, 30, 31}) {
            // For 0x80000000 shifted right by 31 the unsigned answer is 1; an arithmetic shift
            // would give 0xffffffff.
            const IntLanes<W> left = ShiftLeft(x, n), right = ShiftRightUnsigned(x, n);
            for (int i = 0; i < W; ++i) {
                ASSERT_EQ(static_cast<uint32_t>(Lane(left, i)), words[i] << n) << n;
                ASSERT_EQ(static_cast<uint32_t>(Lane(right, i)), words[i] >> n) << n;
            }
            // The scalar overloads are tried on the first word, the one whose top bit is known to
            // be set.
            ASSERT_EQ(static_cast<uint32_t>(ShiftRightUnsigned(static_cast<int32_t>(words[0]), n)),
                      words[0] >> n);
            ASSERT_EQ(static_cast<uint32_t>(ShiftLeft(static_cast<int32_t>(words[0]), n)),
                      words[0] << n);
        }
    }
}

}  // namespace
