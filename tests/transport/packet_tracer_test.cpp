// The packet tracer against TraceRadiance, sample by sample: every lane
// draws from a generator of its own, so the words of each of its samples are
// known (the lane's run of MT19937, from std::mt19937); each sample is traced
// again by the camera and TraceRadiance from a scripted stream of exactly
// those words, and the colour bits and the number of draws must agree. One
// wrong draw anywhere shifts every later sample of its lane, so a slip shows
// at once. Whole quarters of the program's picture, and small scenes and
// cameras chosen for the hard cases, on every packet path the processor has.

#include "transport/packet_tracer.h"

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>

#include "tests/support/long_form.h"
#include "tests/transport/trace_fixture.h"

namespace {

constexpr float PIXEL_STEP = 1.0f / 512.0f;  // the program's pixel centres

struct Region {
    int32_t x0, x1, y0, y1;
};

struct TracedSample {
    int32_t x, y;
    uint32_t colour[3];
    uint64_t draws;
};

// What one TracePixels call produced, lane by lane in the order samples ended.
struct Traced {
    std::vector<std::vector<TracedSample>> lanes;
    std::map<std::pair<int32_t, int32_t>, int> perPixel;
};

Traced TraceWithPackets(const TestScene& scene, const Camera& camera, SimdPath path, PoolSize pool,
                        const Region& region, uint32_t seed, int32_t blockSize) {
    const int32_t lanes = PoolLanes(path, pool);
    std::vector<MersenneTwister> generators(lanes);
    std::vector<MersenneTwister*> pointers;
    for (int32_t i = 0; i < lanes; ++i) {
        generators[i].Seed(seed + i);
        pointers.push_back(&generators[i]);
    }
    LaneStreams streams(pointers.data(), lanes, blockSize);
    PacketTracer tracer(scene.Lists(), scene.lights, camera, streams, path, pool);
    Traced traced;
    traced.lanes.resize(lanes);
    TracePixels(tracer, region.x0, region.x1, region.y0, region.y1, PIXEL_STEP,
                [&](const EndedSample& lane, int32_t i, const Vector3& colour) {
                    TracedSample s = {lane.x, lane.y, {}, streams[i].draws - lane.drawsAtStart};
                    std::memcpy(s.colour, &colour, sizeof s.colour);
                    traced.lanes[i].push_back(s);
                    ++traced.perPixel[{lane.x, lane.y}];
                });
    return traced;
}

// Each sample again through the scalar estimator with its lane's words; the
// first disagreement fails with the sample it happened at.
void ExpectScalarSamples(const TestScene& scene, const Camera& camera, const Traced& traced,
                         uint32_t seed) {
    for (size_t lane = 0; lane < traced.lanes.size(); ++lane) {
        std::mt19937 words(seed + static_cast<uint32_t>(lane));
        for (size_t k = 0; k < traced.lanes[lane].size(); ++k) {
            const TracedSample& s = traced.lanes[lane][k];
            ASSERT_LT(s.draws, static_cast<uint64_t>(MersenneTwister::N)) << "a script's length";
            std::vector<uint32_t> script(s.draws);
            for (uint32_t& w : script) w = static_cast<uint32_t>(words());
            ScriptedDraws draws(script);
            Vector4 origin = {0.0f, 0.0f, 0.0f, 1.0f};
            Vector4 direction = {0.0f, 0.0f, 0.0f, 0.0f};
            camera.GenerateRay(origin, direction, (s.x + 0.5f) * PIXEL_STEP,
                               (s.y + 0.5f) * PIXEL_STEP, draws.random);
            Vector3 colour;
            TraceRadiance(colour, origin, direction, 0, 0, scene.Lists(), scene.lights,
                          draws.random);
            uint32_t bits[3];
            std::memcpy(bits, &colour, sizeof bits);
            ASSERT_TRUE(std::memcmp(bits, s.colour, sizeof bits) == 0 &&
                        draws.random.draws == s.draws)
                << "lane " << lane << " sample " << k << " pixel (" << s.x << ", " << s.y
                << "): scalar " << std::hex << bits[0] << " " << bits[1] << " " << bits[2]
                << std::dec << " after " << draws.random.draws << " draws, packet " << std::hex
                << s.colour[0] << " " << s.colour[1] << " " << s.colour[2] << std::dec << " after "
                << s.draws << " draws";
        }
    }
}

// Every pixel of the region exactly once.
void ExpectEachPixelOnce(const Traced& traced, const Region& r) {
    EXPECT_EQ(traced.perPixel.size(), static_cast<size_t>((r.x1 - r.x0) * (r.y1 - r.y0)));
    for (const auto& [pixel, count] : traced.perPixel) {
        EXPECT_EQ(count, 1) << "pixel (" << pixel.first << ", " << pixel.second << ")";
        EXPECT_TRUE(pixel.first >= r.x0 && pixel.first < r.x1 && pixel.second >= r.y0 &&
                    pixel.second < r.y1);
    }
}

std::string PathName(SimdPath path) {
    return SimdPathName(path);
}

// Whole quadrants of the program's picture, as the default workers take them,
// with the pool they take them with. Under a sanitizer, an eighth of each:
// the band of 32 rows across its middle, which meets walls, blocks and
// spheres where a corner would see a wall alone.
class Quadrants : public ::testing::TestWithParam<std::tuple<SimdPath, int>> {};

TEST_P(Quadrants, EverySampleIsTheScalarEstimatorsBitForBit) {
    const auto [path, quadrant] = GetParam();
    if (!SimdPathAvailable(path)) GTEST_SKIP() << "this build or processor lacks the path";
    TestScene scene;
    BuildProgramScene(scene);
    const Camera camera = StartupCamera();
    const int32_t x0 = 256 * (quadrant % 2), y0 = 256 * (quadrant / 2);
    const Region region = UNDER_SANITIZER ? Region{x0, x0 + 256, y0 + 112, y0 + 144}
                                          : Region{x0, x0 + 256, y0, y0 + 256};
    const uint32_t seed = 1000 + 100 * quadrant;
    const Traced traced =
        TraceWithPackets(scene, camera, path, POOL_LARGE, region, seed, LaneStreams::LANE_BLOCK);
    ExpectEachPixelOnce(traced, region);
    ExpectScalarSamples(scene, camera, traced, seed);

    // Enough kinds of path for the comparison to mean much.
    std::set<uint64_t> drawCounts;
    for (const auto& lane : traced.lanes)
        for (const TracedSample& s : lane) drawCounts.insert(s.draws);
    EXPECT_GT(drawCounts.size(), 10u);
}

INSTANTIATE_TEST_SUITE_P(Paths, Quadrants,
                         ::testing::Combine(::testing::ValuesIn(SIMD_PATHS),
                                            ::testing::Range(0, 4)),
                         [](const auto& info) {
                             return PathName(std::get<0>(info.param)) + "_quadrant" +
                                    std::to_string(std::get<1>(info.param));
                         });

// A camera of the program's film and lens, put where a case needs it; a large
// f-number makes its lens a point, so its rays go where it looks.
Camera CameraAt(Vector3 eye, Vector3 target, float fNumber) {
    Camera camera = StartupCamera();
    camera.eye = eye;
    camera.target = target;
    camera.fNumber = fNumber;
    camera.SetupBasis();
    return camera;
}

enum SceneKind { PROGRAM, GLASS_ROOM, PARTIAL_WEIGHTS, MANY_PRIMITIVES };

// The tall block with a grid of small spheres of every kind of material
// beside it: count primitives in all, more than the stages' item tables hold
// in registers.
std::vector<ObjectDesc> BlockAndSpheres(int32_t count) {
    std::vector<ObjectDesc> records(TallBlockTable, TallBlockTable + TALL_BLOCK_TABLE_LENGTH);
    const Material materials[4] = {Weighted({0.7f, 0.7f, 0.2f}, 0.0f, 0.0f, 1.0f, 0.0f),
                                   Weighted({0.1f, 0.1f, 0.1f}, 0.2f, 0.8f, 0.0f, 0.0f),
                                   Weighted({0.05f, 0.05f, 0.05f}, 0.8f, 0.0f, 0.2f, 0.0f),
                                   Weighted({0.4f, 0.2f, 0.6f}, 0.3f, 0.2f, 0.4f, 0.1f)};
    for (int32_t i = 0; records.size() < static_cast<size_t>(count); ++i) {
        const Vector3 centre = {60.0f + 70.0f * static_cast<float>(i % 7), 420.0f,
                                120.0f + 80.0f * static_cast<float>(i / 7)};
        records.push_back({SPHERE, materials[i % 4], {}, {}, {}, centre, 25.0f});
    }
    return records;
}

// The room with one big glass sphere, with materials whose weights leave
// part to emission, so the steps on the way back scale by less than 1, or
// with many more primitives.
void BuildCaseScene(TestScene& scene, SceneKind kind) {
    BuildProgramScene(scene);
    if (kind == PROGRAM) return;
    if (kind == MANY_PRIMITIVES) {
        static const std::vector<ObjectDesc> block = BlockAndSpheres(40);
        scene.tallBlockList.Build(block.data(), static_cast<int32_t>(block.size()));
        return;
    }
    static const ObjectDesc bigGlass[1] = {{SPHERE,
                                            Weighted({0.1f, 0.1f, 0.1f}, 0.2f, 0.8f, 0.0f, 0.0f),
                                            {},
                                            {},
                                            {},
                                            {278.0f, 274.0f, 280.0f},
                                            200.0f}};
    if (kind == GLASS_ROOM) {
        scene.glassSphereList.Build(bigGlass, 1);
        return;
    }
    static const ObjectDesc odd[2] = {{SPHERE,
                                       Weighted({0.3f, 0.6f, 0.9f}, 0.3f, 0.3f, 0.3f, 0.1f),
                                       {},
                                       {},
                                       {},
                                       {185.5f, 100.0f, 169.0f},
                                       100.0f},
                                      {SPHERE,
                                       Weighted({0.8f, 0.5f, 0.2f}, 0.55f, 0.0f, 0.25f, 0.15f),
                                       {},
                                       {},
                                       {},
                                       {368.5f, 430.0f, 351.0f},
                                       100.0f}};
    scene.glassSphereList.Build(&odd[0], 1);
    scene.mirrorSphereList.Build(&odd[1], 1);
    std::vector<ObjectDesc> room(RoomTable, RoomTable + ROOM_TABLE_LENGTH);
    for (int i = 2; i < ROOM_TABLE_LENGTH; i += 3)
        room[i].material = Weighted(room[i].material.colour, 0.25f, 0.0f, 0.7f, 0.05f);
    BuildRoomList(scene, room);
}

struct HardCase {
    const char* name;
    SceneKind scene;
    Vector3 eye, target;
    float fNumber;
    Region region;
    uint64_t onlyDraws;  // when not 0: every sample takes exactly this many draws
};

void PrintTo(const HardCase& c, std::ostream* os) {
    *os << c.name;
}

const HardCase HARD_CASES[] = {
    // Rays that only touch the glass sphere's rim: a sharp camera on its silhouette.
    {"grazing_the_glass_sphere",
     PROGRAM,
     {125.5f, 100.0f, -400.0f},
     {225.5f, 100.0f, 169.0f},
     1000.0f,
     {0, 512, 200, 312},
     0},
    // From inside a big glass sphere looking along its wall: most rays that
    // leave it meet the surface at a shallow angle, where they are totally
    // reflected.
    {"total_internal_reflection",
     GLASS_ROOM,
     {278.0f, 274.0f, 100.0f},
     {478.0f, 274.0f, 110.0f},
     1000.0f,
     {128, 384, 128, 384},
     0},
    // The lamp alone in view: every lane's path ends at its first surface,
    // so whole packets end together.
    {"all_lanes_end_at_the_lamp",
     PROGRAM,
     {278.0f, 400.0f, 280.0f},
     {278.0f, 548.8f, 280.0f},
     1000.0f,
     {200, 312, 200, 312},
     3},
    // Floors and walls only: every path runs into the depth limit.
    {"depth_limits",
     PROGRAM,
     {100.0f, 100.0f, 500.0f},
     {100.0f, 0.0f, 520.0f},
     1000.0f,
     {128, 384, 128, 384},
     0},
    // Lenses wide open on the glass sphere and a packet width that divides
    // no tile side.
    {"ragged_tile",
     PROGRAM,
     {278.0f, 273.0f, -800.0f},
     {278.0f, 273.0f, 0.0f},
     0.3f,
     {101, 128, 300, 313},
     0},
    {"one_pixel",
     PROGRAM,
     {278.0f, 273.0f, -800.0f},
     {278.0f, 273.0f, 0.0f},
     0.3f,
     {300, 301, 300, 301},
     0},
    {"empty_tile",
     PROGRAM,
     {278.0f, 273.0f, -800.0f},
     {278.0f, 273.0f, 0.0f},
     0.3f,
     {300, 300, 300, 310},
     0},
    // Sixty primitives: what each lane met looked up one lane at a time.
    {"many_primitives",
     MANY_PRIMITIVES,
     {278.0f, 273.0f, -800.0f},
     {278.0f, 300.0f, 0.0f},
     0.3f,
     {0, 512, 96, 224},
     0},
    // Weights that leave part to emission, on every kind of surface.
    {"weights_below_one",
     PARTIAL_WEIGHTS,
     {278.0f, 273.0f, -800.0f},
     {278.0f, 273.0f, 0.0f},
     0.3f,
     {128, 384, 128, 384},
     0},
};

class HardCases : public ::testing::TestWithParam<std::tuple<SimdPath, HardCase>> {};

// Under a sanitizer, which looks for faults of memory and threads rather
// than of bits, a case's region is cut to its top left eighth on each side
// (every pixel still, on regions too small to cut): its paths and pool sizes
// all run, on a sixty-fourth of the samples.
Region SampledRegion(const Region& r) {
    if (!UNDER_SANITIZER) return r;
    const int32_t width = (r.x1 - r.x0) / 8 > 0 ? (r.x1 - r.x0) / 8 : r.x1 - r.x0;
    const int32_t height = (r.y1 - r.y0) / 8 > 0 ? (r.y1 - r.y0) / 8 : r.y1 - r.y0;
    return {r.x0, r.x0 + width, r.y0, r.y0 + height};
}

TEST_P(HardCases, EverySampleIsTheScalarEstimatorsBitForBit) {
    const auto& [path, c] = GetParam();
    if (!SimdPathAvailable(path)) GTEST_SKIP() << "this build or processor lacks the path";
    TestScene scene;
    BuildCaseScene(scene, c.scene);
    const Camera camera = CameraAt(c.eye, c.target, c.fNumber);
    // A block of one word makes every lane reserve on every draw; each pool
    // size is its own build of the stages.
    for (const PoolSize pool : {POOL_SMALL, POOL_LARGE}) {
        for (int32_t blockSize : {1, LaneStreams::LANE_BLOCK}) {
            SCOPED_TRACE("pool of " + std::to_string(pool) + " packets, blocks of " +
                         std::to_string(blockSize));
            const Region region = SampledRegion(c.region);
            const Traced traced =
                TraceWithPackets(scene, camera, path, pool, region, 77, blockSize);
            ExpectEachPixelOnce(traced, region);
            ExpectScalarSamples(scene, camera, traced, 77);
            if (c.onlyDraws != 0) {
                for (const auto& lane : traced.lanes)
                    for (const TracedSample& s : lane) ASSERT_EQ(s.draws, c.onlyDraws);
            }
        }
    }
}

// Up to the stages' tables the packet tracer takes a scene; beyond them the
// workers keep to the one-ray estimator.
TEST(PacketTracerTakes, ScenesUpToItsTables) {
    TestScene scene;
    BuildProgramScene(scene);
    EXPECT_TRUE(PacketTracerTakes(scene.Lists()));
    const int32_t room = ROOM_TABLE_LENGTH + GLASS_SPHERE_TABLE_LENGTH + MIRROR_SPHERE_TABLE_LENGTH;
    for (const auto& [count, takes] :
         {std::pair{MAX_STAGE_ITEMS - room, true}, std::pair{MAX_STAGE_ITEMS - room + 1, false}}) {
        const std::vector<ObjectDesc> block = BlockAndSpheres(count);
        scene.tallBlockList.Build(block.data(), count);
        EXPECT_EQ(PacketTracerTakes(scene.Lists()), takes) << count << " in the block's list";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HardCases,
                         ::testing::Combine(::testing::ValuesIn(SIMD_PATHS),
                                            ::testing::ValuesIn(HARD_CASES)),
                         [](const auto& info) {
                             return PathName(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
