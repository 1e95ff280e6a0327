#include "transport/packet_tracer.h"

#include <cassert>

#include "scene/scene_tables.h"

namespace {

// Room for the combinations of a path: two diffuse surfaces and the
// specular steps whose weights do not sum to exactly 1 (none in the
// program's scene); a longer path only grows the list once.
constexpr size_t STEPS_RESERVED = 32;

}  // namespace

bool PacketTracerTakes(const SceneLists& scene) {
    PacketScene packetScene;
    BuildPacketScene(packetScene, scene);
    return packetScene.primitives.size() <= static_cast<size_t>(MAX_STAGE_ITEMS);
}

PacketTracer::PacketTracer(const SceneLists& scene, const LightTable& lights, const Camera& camera,
                           LaneStreams& streams, SimdPath path)
    : stageScene{},
      camera(camera),
      streams(&streams),
      path(path),
      laneCount(PacketLanes(path)),
      lanes{},
      words{},
      outcome{},
      rays{},
      hits{} {
    BuildPacketScene(packetScene, scene);
    assert(packetScene.primitives.size() <= static_cast<size_t>(MAX_STAGE_ITEMS));
    // Entry 0 is "nothing met": no weights, so no event, and no light.
    for (size_t i = 0; i < packetScene.primitives.size(); ++i) {
        const Primitive* p = packetScene.primitives[i];
        const size_t entry = i + 1;
        const Vector4 normal =
            p->type == SPHERE ? Vector4{} : static_cast<const Triangle*>(p)->normal;
        const float normals[3] = {normal.x, normal.y, normal.z};
        const float colours[3] = {p->material.colour.x, p->material.colour.y, p->material.colour.z};
        stageScene.isSphere[entry] = p->type == SPHERE;
        for (int axis = 0; axis < 3; ++axis) {
            stageScene.normal[axis][entry] = normals[axis];
            stageScene.colour[axis][entry] = colours[axis];
        }
        stageScene.reflect[entry] = p->material.reflect;
        stageScene.refract[entry] = p->material.refract;
        stageScene.diffuse[entry] = p->material.diffuse;
        stageScene.emit[entry] = p->material.emit;
    }
    stageScene.totalArea = lights.totalArea;
    stageScene.firstArea = lights.entries[0].area;
    for (int t = 0; t < 2; ++t) {
        const ObjectDesc& triangle = *lights.entries[t].triangle;
        const Vector3* corners[3] = {&triangle.vertex0, &triangle.vertex1, &triangle.vertex2};
        for (int c = 0; c < 3; ++c) {
            stageScene.lightVertex[t][c][0] = corners[c]->x;
            stageScene.lightVertex[t][c][1] = corners[c]->y;
            stageScene.lightVertex[t][c][2] = corners[c]->z;
        }
        stageScene.lightNormal[t][0] = lights.entries[t].normal.x;
        stageScene.lightNormal[t][1] = lights.entries[t].normal.y;
        stageScene.lightNormal[t][2] = lights.entries[t].normal.z;
    }
    stageScene.background[0] = BackgroundColour.x;
    stageScene.background[1] = BackgroundColour.y;
    stageScene.background[2] = BackgroundColour.z;
    for (int32_t i = 0; i < MAX_PACKET_LANES; ++i) {
        steps[i].resize(STEPS_RESERVED);
        stepCount[i] = 0;
    }
}

void PacketTracer::Start(const int32_t* start, float pixelStep) {
    // Every lane takes its two words, but only a lane starting draws them:
    // which lanes start is a matter of chance, and this way no branch has to
    // guess it. (An idle lane's stream may reserve its next block early.)
    for (int32_t i = 0; i < laneCount; ++i) {
        RandomStream& random = (*streams)[i];
        const uint32_t* next = random.Peek(2);
        words.word[0][i] = next[0];
        words.word[1][i] = next[1];
        lanes.drawsAtStart[i] = start[i] ? random.draws : lanes.drawsAtStart[i];
        stepCount[i] = start[i] ? 0 : stepCount[i];
        random.Consume(2 * start[i]);
    }
    StartLanes(path, camera, pixelStep, start, words, lanes, rays);
}

void PacketTracer::Query() {
    // An idle lane keeps its last ray; its answer is never read.
    NearestInPacket(packetScene, path, rays, hits);
}

void PacketTracer::Advance() {
    // A lane reads the words it may need and draws only those it used.
    for (int32_t i = 0; i < laneCount; ++i) {
        if (lanes.phase[i] == LANE_IDLE) continue;  // only once the tile runs out
        const uint32_t* next = (*streams)[i].Peek(MAX_ROUND_WORDS);
        for (int32_t j = 0; j < MAX_ROUND_WORDS; ++j) words.word[j][i] = next[j];
    }
    AdvanceLanes(path, stageScene, hits, words, lanes, rays, outcome);
    for (int32_t i = 0; i < laneCount; ++i) {
        (*streams)[i].Consume(outcome.used[i]);
        std::vector<PathStep>& list = steps[i];
        if (stepCount[i] == list.size()) list.resize(2 * list.size());  // a long specular path
        list[stepCount[i]] = {outcome.step[i] == STEP_DIFFUSE,
                              outcome.stepScale[i],
                              {outcome.stepDirect[0][i], outcome.stepDirect[1][i],
                               outcome.stepDirect[2][i]},
                              outcome.stepBounceWeight[i],
                              {outcome.stepSurface[0][i], outcome.stepSurface[1][i],
                               outcome.stepSurface[2][i]}};
        stepCount[i] += outcome.step[i] != STEP_NONE;
    }
}

Vector3 PacketTracer::Colour(int32_t i) const {
    return LaneColour(steps[i].data(), stepCount[i],
                      {outcome.last[0][i], outcome.last[1][i], outcome.last[2][i]});
}
