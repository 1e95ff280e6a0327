// Reflection and refraction: where the new ray starts, which way it goes, and
// total internal reflection. Each fixture puts a small emitter exactly where the
// continued ray must arrive, so the colour and the draw count show where it
// went: a ray that starts on the wrong side meets the sphere again (one more
// draw), and one that starts too far off or turns the wrong way misses the
// emitter.

#include <cstdio>
#include <ostream>
#include <string>

#include "tests/transport/trace_fixture.h"

namespace {

constexpr uint32_t REFLECT_DRAW = 0u;           // below every reflect weight
constexpr uint32_t REFRACT_DRAW = 0x80000000u;  // 0.5: refracts in the glass
constexpr uint32_t ANY_DRAW = 0x80000000u;

// Head-on into the glass at (125.5, 100, 69), normal (0, 0, -1): the refracted
// ray goes straight on from z = 69.01, so it meets an emitter at z = 69.02 just
// inside the sphere 0.01 later. From z = 69 it would meet the sphere again at
// distance 0; from z = 69.03 or beyond it would miss the emitter.
TEST(Refraction, HeadOnContinuesStraightFromJustInside) {
    TestScene scene;
    scene.glassSphereList.Build(GlassSphereTable, GLASS_SPHERE_TABLE_LENGTH);
    BuildRoomList(scene,
                  {TriangleFacing({125.5f, 100, 69.02f}, {0, 0, -1}, 0.5f, Emitter({2, 4, 6}))});
    ScriptedDraws draws({REFRACT_DRAW, ANY_DRAW});
    const Traced traced = Trace(scene, draws.random, Point(125.5f, 100, -800), Direction(0, 0, 1));
    EXPECT_TRUE(traced.result);
    ExpectColourEq(traced.colour, {2, 4, 6});
    EXPECT_EQ(traced.draws, 2u);
}

// From inside the glass along +x, the far side at (225.5, 100, 169) reflects;
// the new ray starts 0.01 outside, along the normal, so it meets an emitter at
// x = 225.505 before it can meet the sphere again at 225.5.
TEST(Reflection, FromInsideTheGlassStartsJustOutside) {
    TestScene scene;
    scene.glassSphereList.Build(GlassSphereTable, GLASS_SPHERE_TABLE_LENGTH);
    BuildRoomList(scene,
                  {TriangleFacing({225.505f, 100, 169}, {1, 0, 0}, 0.5f, Emitter({2, 4, 6}))});
    ScriptedDraws draws({REFLECT_DRAW, ANY_DRAW});
    const Traced traced = Trace(scene, draws.random, Point(125.5f, 100, 169), Direction(1, 0, 0));
    EXPECT_TRUE(traced.result);
    ExpectColourEq(traced.colour, {2, 4, 6});
    EXPECT_EQ(traced.draws, 2u);
}

// The mirror sphere's lowest point (368.5, 330, 351), met going up from inside
// the block: the reflection goes straight down from y = 329.99, so it meets an
// emitter at 329.985 (from 330 it would meet the sphere again, from 329.98 it
// would pass the emitter by).
TEST(Reflection, MirrorSphereBottomSendsTheRayStraightDown) {
    TestScene scene;
    BuildProgramScene(scene);
    // The program's room with one emitter more.
    std::vector<ObjectDesc> room(RoomTable, RoomTable + ROOM_TABLE_LENGTH);
    room.push_back(TriangleFacing({368.5f, 329.985f, 351}, {0, 1, 0}, 1, Emitter({2, 4, 6})));
    BuildRoomList(scene, room);
    ScriptedDraws draws({REFLECT_DRAW, ANY_DRAW});
    const Traced traced = Trace(scene, draws.random, Point(368.5f, 165, 351), Direction(0, 1, 0));
    EXPECT_TRUE(traced.result);
    // The mirror's weights 0.8 + 0.2 sum to exactly 1 in single precision.
    ExpectColourEq(traced.colour, {2, 4, 6});
    EXPECT_EQ(traced.draws, 2u);
}

// A flat mirror and a flat pane met at 60 degrees from the normal (c = -0.5).
// The reflected ray is d - 2c n; the refracted one follows the glass's own rule,
// t ∝ (2/3) d + (-sqrt(k) - (2/3) c) n with k = 1 - (4/9)(1 + c)^2, which is not
// Snell's law: the emitter 100 units along it is small enough that Snell's
// direction (5 units off there) misses it.
struct ObliqueCase {
    const char* name;
    float reflect, refract;
    bool reflects;
};

class Oblique : public ::testing::TestWithParam<ObliqueCase> {};

TEST_P(Oblique, ContinuesAlongTheRuleOfItsEvent) {
    const ObliqueCase c = GetParam();
    const double cosine = -0.5;
    const double d[3] = {std::sqrt(0.75), -0.5, 0.0};
    double expected[3];
    double start;  // the new ray's offset along the normal
    if (c.reflects) {
        expected[0] = d[0];
        expected[1] = -d[1];
        expected[2] = 0.0;
        start = 0.01;
    } else {
        const double eta = 2.0 / 3.0;
        const double k = 1.0 - 4.0 / 9.0 * (1.0 + cosine) * (1.0 + cosine);
        const double a = -std::sqrt(k) - eta * cosine;
        const double t[3] = {eta * d[0], eta * d[1] + a, eta * d[2]};
        const double length = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
        for (int i = 0; i < 3; ++i) expected[i] = t[i] / length;
        start = -0.01;
    }
    const Vector3 target = {static_cast<float>(100 * expected[0]),
                            static_cast<float>(start + 100 * expected[1]),
                            static_cast<float>(100 * expected[2])};
    TestScene scene;
    BuildRoomList(
        scene,
        {TriangleFacing({0, 0, 0}, {0, 1, 0}, 50, Weighted({1, 1, 1}, c.reflect, c.refract, 0, 0)),
         TriangleFacing(target,
                        {static_cast<float>(-expected[0]), static_cast<float>(-expected[1]),
                         static_cast<float>(-expected[2])},
                        1, Emitter({2, 4, 6}))});
    ScriptedDraws draws({ANY_DRAW, ANY_DRAW});
    const Traced traced =
        Trace(scene, draws.random, Point(-100 * d[0], 100 * 0.5, 0), Direction(d[0], d[1], d[2]));
    EXPECT_TRUE(traced.result);
    ExpectColourEq(traced.colour, {2, 4, 6});
    EXPECT_EQ(traced.draws, 2u);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, Oblique,
                         ::testing::Values(ObliqueCase{"Mirror", 1, 0, true},
                                           ObliqueCase{"Pane", 0, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Leaving the glass: a ray inside it along +x at height b above the centre
// leaves with n · d = sqrt(1 - (b / 100)^2). Below 1/3 the glass reflects it
// totally: black, and no ray, so no draw besides the event. Above, it leaves
// into an empty scene and brings back the background (S = 1).
struct LeavingCase {
    double cosine;
    bool total;
};

std::string Name(const LeavingCase& c) {
    char cosine[16];
    std::snprintf(cosine, sizeof cosine, "%g", c.cosine);
    std::string name = std::string("cosine_") + cosine + (c.total ? "_total" : "_leaves");
    for (char& ch : name)
        if (ch == '.') ch = '_';
    return name;
}
void PrintTo(const LeavingCase& c, std::ostream* os) {
    *os << Name(c);
}

class LeavingTheGlass : public ::testing::TestWithParam<LeavingCase> {};

TEST_P(LeavingTheGlass, IsTotallyReflectedOnlyBelowOneThird) {
    const LeavingCase c = GetParam();
    TestScene scene;
    scene.glassSphereList.Build(GlassSphereTable, GLASS_SPHERE_TABLE_LENGTH);
    const float height = static_cast<float>(100 * std::sqrt(1 - c.cosine * c.cosine));
    ScriptedDraws draws({REFRACT_DRAW});
    const Traced traced =
        Trace(scene, draws.random, Point(125.5f, 100 + height, 169), Direction(1, 0, 0));
    EXPECT_TRUE(traced.result);
    EXPECT_EQ(traced.draws, 1u);
    if (c.total) {
        ExpectColourEq(traced.colour, {0, 0, 0});
    } else {
        ExpectColourEq(traced.colour, {0.25f, 0.4f, 0.5f});
    }
}

INSTANTIATE_TEST_SUITE_P(Cosines, LeavingTheGlass,
                         ::testing::Values(LeavingCase{0.05, true}, LeavingCase{0.3, true},
                                           LeavingCase{0.33, true}, LeavingCase{0.34, false},
                                           LeavingCase{0.6, false}, LeavingCase{1.0, false}),
                         [](const auto& info) { return Name(info.param); });

// Entering is never total: a ray that grazes the glass almost tangentially
// still goes in (and, in an empty scene, finds its way out to the background
// after the draws of the inside).
TEST(Refraction, EnteringAtAGrazingAngleIsNeverTotal) {
    TestScene scene;
    scene.glassSphereList.Build(GlassSphereTable, GLASS_SPHERE_TABLE_LENGTH);
    // Every draw is 0.5, so every hit of the glass refracts.
    ScriptedDraws draws({REFRACT_DRAW});
    const Traced traced =
        Trace(scene, draws.random, Point(-100, 100 + 99.9f, 169), Direction(1, 0, 0));
    EXPECT_TRUE(traced.result);
    EXPECT_GE(traced.draws, 2u);  // it went in and met the sphere from inside
    EXPECT_TRUE(std::isfinite(traced.colour.x) && std::isfinite(traced.colour.y) &&
                std::isfinite(traced.colour.z));
}

}  // namespace
