// The estimator's gates and its choice of one event per surface: the depth
// limit, the miss, emission, and the intervals that the four weights cut from
// one draw.

#include <cstdio>
#include <ostream>
#include <string>

#include "tests/transport/trace_fixture.h"

namespace {

// A 32-bit draw as eight hex digits, for case names.
std::string Word(uint32_t word) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", word);
    return text;
}

TEST(ScriptedDraws, HandsOutExactlyTheWordsItWasGiven) {
    const std::vector<uint32_t> words = {0u,          1u,          0xFFFFFFFFu,
                                         0x12345678u, 0x80000000u, 0x9d2c5680u};
    ScriptedDraws draws(words);
    for (uint32_t word : words) EXPECT_EQ(draws.random.NextU32(), word);
}

// --- depth gate and miss --------------------------------------------------

class DepthGate : public ::testing::TestWithParam<int> {};

TEST_P(DepthGate, IsBlackAndFalseWithoutADraw) {
    TestScene scene;
    BuildProgramScene(scene);
    MersenneTwister generator;
    generator.Seed(0);
    RandomStream random(generator);
    // Straight at the tall block: a ray that would otherwise do work.
    const Traced traced =
        Trace(scene, random, Point(278, 273, -800), Direction(0, 0, 1), GetParam(), 0);
    EXPECT_FALSE(traced.result);
    ExpectColourEq(traced.colour, {0, 0, 0});
    EXPECT_EQ(traced.draws, 0u);
}

INSTANTIATE_TEST_SUITE_P(AtAndBeyondTheLimit, DepthGate, ::testing::Values(3, 4, 1000),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "depth_" + std::to_string(info.param);
                         });

class Miss : public ::testing::TestWithParam<int> {};

TEST_P(Miss, GivesTheBackgroundAtAnyDepthWithoutADraw) {
    TestScene scene;
    BuildProgramScene(scene);
    MersenneTwister generator;
    generator.Seed(0);
    RandomStream random(generator);
    // From the eye, away from the room.
    const Traced traced =
        Trace(scene, random, Point(278, 273, -800), Direction(0, 0, -1), GetParam(), 0);
    EXPECT_TRUE(traced.result);
    ExpectColourEq(traced.colour, {0.25f, 0.4f, 0.5f});
    EXPECT_EQ(traced.draws, 0u);
}

INSTANTIATE_TEST_SUITE_P(BelowTheLimit, Miss, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "depth_" + std::to_string(info.param);
                         });

// --- emission -------------------------------------------------------------

struct LampCase {
    int flags;
    uint32_t eventWord;
    bool lit;
};

std::string Name(const LampCase& c) {
    return "flags_" + std::to_string(c.flags) + "_word_" + Word(c.eventWord) +
           (c.lit ? "_lit" : "_dark");
}
void PrintTo(const LampCase& c, std::ostream* os) {
    *os << Name(c);
}

class LampSeenFromTheEye : public ::testing::TestWithParam<LampCase> {};

// Only bit 0 of the flags switches emission off; the draw does not matter on a
// surface that can only emit, and a draw of 0 does not take its zero reflect
// weight.
TEST_P(LampSeenFromTheEye, EmitsItsColourUnlessEmissionIsOff) {
    const LampCase c = GetParam();
    TestScene scene;
    BuildProgramScene(scene);
    ScriptedDraws draws({c.eventWord});
    // From the eye up to a point inside the lamp rectangle.
    const Traced traced = Trace(scene, draws.random, Point(278, 273, -800),
                                Direction(0, 548.799 - 273, 260 + 800), 0, c.flags);
    EXPECT_TRUE(traced.result);
    EXPECT_EQ(traced.draws, 1u);
    if (c.lit) {
        ExpectColourEq(traced.colour, {100, 90, 50});
    } else {
        ExpectColourEq(traced.colour, {0, 0, 0});
    }
}

INSTANTIATE_TEST_SUITE_P(Flags, LampSeenFromTheEye,
                         ::testing::Values(LampCase{0, 0u, true}, LampCase{0, 0xFFFFFFFFu, true},
                                           LampCase{NO_EMISSION, 0u, false},
                                           LampCase{2, 0x80000000u, true},
                                           LampCase{3, 0x80000000u, false}),
                         [](const auto& info) { return Name(info.param); });

// --- the event intervals --------------------------------------------------

// A horizontal surface with all four weights w, met head-on from above at
// depth 2, where diffuse is black. Reflection comes back up to an emitter
// above, refraction goes straight on to one below; so the colour tells which
// event was taken. Reflect and refract are scaled by S = wT + wR + wD = 3 w,
// emission by wE = w alone. The draw is scaled by the sum of the weights, so
// the quarters of the draw stay the events' intervals whatever w is.
enum class Seen { Above, Below, Own, Black };

struct IntervalCase {
    float weight;
    uint32_t word;
    Seen seen;
};

std::string Name(const IntervalCase& c) {
    const char* seen[] = {"above", "below", "own", "black"};
    char weight[16];
    std::snprintf(weight, sizeof weight, "%g", c.weight);
    std::string name = std::string("weight_") + weight + "_word_" + Word(c.word) + "_" +
                       seen[static_cast<int>(c.seen)];
    for (char& ch : name)
        if (ch == '.') ch = '_';
    return name;
}
void PrintTo(const IntervalCase& c, std::ostream* os) {
    *os << Name(c);
}

class FourWayChoice : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(FourWayChoice, CutsTheDrawInReflectRefractEmitDiffuseOrder) {
    const IntervalCase c = GetParam();
    const float w = c.weight;
    TestScene scene;
    const Vector3 above = {3, 5, 7};
    const Vector3 below = {11, 13, 17};
    const Vector3 own = {0.2f, 0.4f, 0.8f};
    BuildRoomList(scene, {TriangleFacing({0, 0, 0}, {0, 1, 0}, 10, Weighted(own, w, w, w, w)),
                          TriangleFacing({0, 50, 0}, {0, -1, 0}, 10, Emitter(above)),
                          TriangleFacing({0, -50, 0}, {0, 1, 0}, 10, Emitter(below))});
    ScriptedDraws draws({c.word, 0x80000000u});
    const Traced traced = Trace(scene, draws.random, Point(0, 20, 0), Direction(0, -1, 0), 2, 0);
    EXPECT_TRUE(traced.result);
    const double sum = 3.0 * w;
    switch (c.seen) {
        case Seen::Above:
            ExpectColourNear(traced.colour, sum * 3, sum * 5, sum * 7);
            EXPECT_EQ(traced.draws, 2u);
            break;
        case Seen::Below:
            ExpectColourNear(traced.colour, sum * 11, sum * 13, sum * 17);
            EXPECT_EQ(traced.draws, 2u);
            break;
        case Seen::Own:
            ExpectColourNear(traced.colour, w * own.x, w * own.y, w * own.z);
            EXPECT_EQ(traced.draws, 1u);
            break;
        case Seen::Black:
            ExpectColourEq(traced.colour, {0, 0, 0});
            EXPECT_EQ(traced.draws, 1u);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, FourWayChoice,
    ::testing::Values(
        IntervalCase{0.25f, 0u, Seen::Above}, IntervalCase{0.25f, 0x3FFFFFFFu, Seen::Above},
        IntervalCase{0.25f, 0x40000000u, Seen::Below},
        IntervalCase{0.25f, 0x7FFFFFFFu, Seen::Below}, IntervalCase{0.25f, 0x80000000u, Seen::Own},
        IntervalCase{0.25f, 0xBFFFFFFFu, Seen::Own}, IntervalCase{0.25f, 0xC0000000u, Seen::Black},
        IntervalCase{0.25f, 0xFFFFFFFFu, Seen::Black},
        // Weights that sum to 1/2: the draw is halved before it is compared.
        IntervalCase{0.125f, 0x30000000u, Seen::Above},
        IntervalCase{0.125f, 0x70000000u, Seen::Below},
        IntervalCase{0.125f, 0xB0000000u, Seen::Own},
        IntervalCase{0.125f, 0xF0000000u, Seen::Black}),
    [](const auto& info) { return Name(info.param); });

// A wall at depth 2 is black after its one draw, lit or not, and a draw of 0
// does not take the reflect weight it does not have.
class WallAtDepthTwo : public ::testing::TestWithParam<uint32_t> {};

TEST_P(WallAtDepthTwo, IsBlackAfterOneDraw) {
    TestScene scene;
    BuildProgramScene(scene);
    ScriptedDraws draws({GetParam()});
    // Down onto the floor right under the lamp.
    const Traced traced = Trace(scene, draws.random, Point(240, 100, 250), Direction(0, -1, 0), 2);
    EXPECT_TRUE(traced.result);
    ExpectColourEq(traced.colour, {0, 0, 0});
    EXPECT_EQ(traced.draws, 1u);
}

INSTANTIATE_TEST_SUITE_P(Draws, WallAtDepthTwo, ::testing::Values(0u, 0x80000000u, 0xFFFFFFFFu),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "word_" + Word(info.param);
                         });

// All weights 0: the draw scales to 0, the diffuse event is taken and does its
// work (six draws, the bounce leaves the scene), and the sum of weights, 0,
// scales its colour away.
TEST(ZeroWeights, TakeDiffuseAndScaleItToBlack) {
    TestScene scene;
    BuildRoomList(scene,
                  {TriangleFacing({0, 600, 0}, {0, 1, 0}, 100, Weighted({1, 1, 1}, 0, 0, 0, 0))});
    ScriptedDraws draws(
        {0x80000000u, 0x40000000u, 0x20000000u, 0x20000000u, 0x40000000u, 0x20000000u});
    const Traced traced = Trace(scene, draws.random, Point(0, 700, 0), Direction(0, -1, 0));
    EXPECT_TRUE(traced.result);
    ExpectColourEq(traced.colour, {0, 0, 0});
    EXPECT_EQ(traced.draws, 6u);
}

}  // namespace
