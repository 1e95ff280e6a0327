// Reflection, refraction and total internal reflection at the program's two
// spheres, and at flat surfaces met obliquely. Each fixture puts a small
// emitter exactly where the continued ray must arrive, so the colour and the
// draw count show which event was taken and where its ray went: a ray that
// starts on the wrong side meets the sphere again (one more draw), and one
// that starts too far off or turns the wrong way misses the emitter.

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "tests/transport/trace_fixture.h"

namespace {

constexpr uint32_t REFLECT_DRAW = 0u;           // below every reflect weight
constexpr uint32_t REFRACT_DRAW = 0x80000000u;  // 0.5: refracts at the glass
constexpr uint32_t ANY_DRAW = 0x80000000u;
constexpr Vector3 DARK = {0, 0, 0};
constexpr Vector3 SKY = {0.25f, 0.4f, 0.5f};  // the background
constexpr Vector3 LIT = {2, 4, 6};

// --- the spheres ----------------------------------------------------------

enum class SphereMet { Glass, Mirror };

// The scene around one of the program's spheres and the ray that meets it.
struct Approach {
    SphereMet sphere;
    bool wholeScene;  // the program's whole scene, else the sphere alone
    std::vector<ObjectDesc> emitters;
    Vector4 origin;
    Vector4 direction;
};

// The first draw picks the event; every later draw is 0.5, so every later hit
// of the glass refracts. The case's name says which event the draw picks.
struct SphereCase {
    std::string name;
    Approach approach;
    int depth;
    uint32_t word;
    Vector3 colour;
    uint64_t draws;
};

void PrintTo(const SphereCase& c, std::ostream* os) {
    *os << c.name;
}

// Inside the glass along +x at the height above the centre where the ray
// leaves with n . d = cosine, that is sqrt(1 - (height / 100)^2); an empty
// scene around it.
Approach LeavingTheGlassAt(double cosine) {
    const float height = static_cast<float>(100 * std::sqrt(1 - cosine * cosine));
    return {SphereMet::Glass, false, {}, Point(125.5f, 100 + height, 169), Direction(1, 0, 0)};
}

std::vector<SphereCase> SphereCases() {
    constexpr Vector3 RED = {9, 1, 1};
    constexpr Vector3 GREEN = {1, 9, 1};
    // The glass met head-on from the front: reflection goes back to a red
    // emitter behind the ray's start, refraction passes straight through (a
    // second refraction at the back) to a green one beyond. The glass's
    // weights 0.8 + 0.2 sum to exactly 1 in single precision, and 0.2f is
    // 0x33333340 x 2^-32 exactly: the first word that no longer reflects.
    const Approach glassHeadOn = {
        SphereMet::Glass,
        false,
        {TriangleFacing({125.5f, 100, 0}, {0, 0, 1}, 5, Emitter(RED)),
         TriangleFacing({125.5f, 100, 400}, {0, 0, -1}, 5, Emitter(GREEN))},
        Point(125.5f, 100, -800),
        Direction(0, 0, 1)};
    // The same ray refracted at (125.5, 100, 69), normal (0, 0, -1), goes
    // straight on from z = 69.01, so it meets an emitter at z = 69.02 just
    // inside the sphere 0.01 later. From z = 69 it would meet the sphere
    // again at distance 0; from z = 69.03 or beyond it would miss the emitter.
    const Approach glassJustInside = {
        SphereMet::Glass,
        false,
        {TriangleFacing({125.5f, 100, 69.02f}, {0, 0, -1}, 0.5f, Emitter(LIT))},
        Point(125.5f, 100, -800),
        Direction(0, 0, 1)};
    // From inside the glass along +x, the far side at (225.5, 100, 169)
    // reflects; the new ray starts 0.01 outside, along the normal, so it meets
    // an emitter at x = 225.505 before it can meet the sphere again at 225.5.
    const Approach glassFromInside = {
        SphereMet::Glass,
        false,
        {TriangleFacing({225.505f, 100, 169}, {1, 0, 0}, 0.5f, Emitter(LIT))},
        Point(125.5f, 100, 169),
        Direction(1, 0, 0)};
    // The mirror sphere's lowest point (368.5, 330, 351), met going up (from
    // inside the block, in the whole scene): the reflection goes straight
    // down from y = 329.99, so it meets an emitter at 329.985 (from 330 it
    // would meet the sphere again, from 329.98 it would pass the emitter by).
    // 0.8f is 0xCCCCCD00 x 2^-32 exactly.
    const ObjectDesc belowTheMirror =
        TriangleFacing({368.5f, 329.985f, 351}, {0, 1, 0}, 1, Emitter(LIT));
    const Approach mirrorBottom = {
        SphereMet::Mirror, false, {belowTheMirror}, Point(368.5f, 165, 351), Direction(0, 1, 0)};
    const Approach mirrorBottomInTheScene = {
        SphereMet::Mirror, true, {belowTheMirror}, Point(368.5f, 165, 351), Direction(0, 1, 0)};
    // A ray that grazes the glass almost tangentially still goes in: entering
    // is never total. Inside, it meets the far side at the angle it made with
    // the normal coming in (n . d about 0.76, above 1/3), so it leaves into
    // the empty scene after that hit's one draw.
    const Approach glassGrazed = {
        SphereMet::Glass, false, {}, Point(-100, 100 + 99.9f, 169), Direction(1, 0, 0)};

    return {
        {"GlassChoice_word_00000000_reflects", glassHeadOn, 0, 0u, RED, 2},
        {"GlassChoice_word_3333333F_reflects", glassHeadOn, 0, 0x3333333Fu, RED, 2},
        {"GlassChoice_word_33333340_refracts", glassHeadOn, 0, 0x33333340u, GREEN, 3},
        {"GlassChoice_word_80000000_refracts", glassHeadOn, 0, 0x80000000u, GREEN, 3},
        {"GlassChoice_word_FFFFFFFF_refracts", glassHeadOn, 0, 0xFFFFFFFFu, GREEN, 3},
        // Reflect and refract keep the depth: at depth 2 a reflection or a
        // refraction still reaches its emitter, while the mirror's diffuse
        // event is black after its one draw.
        {"GlassChoice_depth_2_word_00000000_reflects", glassHeadOn, 2, 0u, RED, 2},
        {"GlassChoice_depth_2_word_80000000_refracts", glassHeadOn, 2, 0x80000000u, GREEN, 3},
        {"MirrorChoice_word_00000000_reflects", mirrorBottom, 2, 0u, LIT, 2},
        {"MirrorChoice_word_CCCCCCFF_reflects", mirrorBottom, 2, 0xCCCCCCFFu, LIT, 2},
        {"MirrorChoice_word_CCCCCD00_diffuse", mirrorBottom, 2, 0xCCCCCD00u, DARK, 1},
        {"MirrorChoice_word_FFFFFFFF_diffuse", mirrorBottom, 2, 0xFFFFFFFFu, DARK, 1},
        {"Refraction_HeadOnContinuesStraightFromJustInside", glassJustInside, 0, REFRACT_DRAW, LIT,
         2},
        {"Reflection_FromInsideTheGlassStartsJustOutside", glassFromInside, 0, REFLECT_DRAW, LIT,
         2},
        {"Reflection_MirrorSphereBottomSendsTheRayStraightDown", mirrorBottomInTheScene, 0,
         REFLECT_DRAW, LIT, 2},
        {"Refraction_EnteringAtAGrazingAngleIsNeverTotal", glassGrazed, 0, REFRACT_DRAW, SKY, 2},
        // Leaving the glass, below n . d = 1/3 the glass reflects the ray
        // totally: black, and no ray, so no draw besides the event's. Above,
        // it leaves into the empty scene and brings back the background.
        {"LeavingTheGlass_cosine_0_05_total", LeavingTheGlassAt(0.05), 0, REFRACT_DRAW, DARK, 1},
        {"LeavingTheGlass_cosine_0_3_total", LeavingTheGlassAt(0.3), 0, REFRACT_DRAW, DARK, 1},
        {"LeavingTheGlass_cosine_0_33_total", LeavingTheGlassAt(0.33), 0, REFRACT_DRAW, DARK, 1},
        {"LeavingTheGlass_cosine_0_34_leaves", LeavingTheGlassAt(0.34), 0, REFRACT_DRAW, SKY, 1},
        {"LeavingTheGlass_cosine_0_6_leaves", LeavingTheGlassAt(0.6), 0, REFRACT_DRAW, SKY, 1},
        {"LeavingTheGlass_cosine_1_leaves", LeavingTheGlassAt(1.0), 0, REFRACT_DRAW, SKY, 1},
    };
}

class AtTheSpheres : public ::testing::TestWithParam<SphereCase> {};

TEST_P(AtTheSpheres, TraceRadianceFollowsTheDrawnEvent) {
    const SphereCase& c = GetParam();
    const Approach& a = c.approach;
    TestScene scene;
    std::vector<ObjectDesc> room;
    if (a.wholeScene) {
        BuildProgramScene(scene);
        room.assign(RoomTable, RoomTable + ROOM_TABLE_LENGTH);
    } else if (a.sphere == SphereMet::Glass) {
        scene.glassSphereList.Build(GlassSphereTable, GLASS_SPHERE_TABLE_LENGTH);
    } else {
        scene.mirrorSphereList.Build(MirrorSphereTable, MIRROR_SPHERE_TABLE_LENGTH);
    }
    room.insert(room.end(), a.emitters.begin(), a.emitters.end());
    if (!room.empty()) BuildRoomList(scene, room);
    ScriptedDraws draws({c.word});
    const Traced traced = Trace(scene, draws.random, a.origin, a.direction, c.depth);
    EXPECT_TRUE(traced.result);
    ExpectColourEq(traced.colour, c.colour);
    EXPECT_EQ(traced.draws, c.draws);
}

INSTANTIATE_TEST_SUITE_P(Cases, AtTheSpheres, ::testing::ValuesIn(SphereCases()),
                         [](const auto& info) { return info.param.name; });

// --- flat surfaces --------------------------------------------------------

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
                        1, Emitter(LIT))});
    ScriptedDraws draws({ANY_DRAW, ANY_DRAW});
    const Traced traced =
        Trace(scene, draws.random, Point(-100 * d[0], 100 * 0.5, 0), Direction(d[0], d[1], d[2]));
    EXPECT_TRUE(traced.result);
    ExpectColourEq(traced.colour, LIT);
    EXPECT_EQ(traced.draws, 2u);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, Oblique,
                         ::testing::Values(ObliqueCase{"Mirror", 1, 0, true},
                                           ObliqueCase{"Pane", 0, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
