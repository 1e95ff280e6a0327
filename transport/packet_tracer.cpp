#include "transport/packet_tracer.h"

#include <bit>
#include <cassert>

#include "scene/scene_tables.h"

namespace {

// Room for the combinations of a path: two diffuse surfaces and the
// specular steps whose weights do not sum to exactly 1 (none in the
// program's scene); a longer path only grows the list once.
constexpr size_t STEPS_RESERVED = 4;

}  // namespace

int32_t PoolLanes(SimdPath path, PoolSize pool) {
    return pool * PacketLanes(path);
}

bool PacketTracerTakes(const SceneLists& scene) {
    PacketScene packetScene;
    BuildPacketScene(packetScene, scene);
    return packetScene.primitives.size() <= static_cast<size_t>(MAX_STAGE_ITEMS);
}

PacketTracer::PacketTracer(const SceneLists& scene, const LightTable& lights, const Camera& camera,
                           LaneStreams& streams, SimdPath path, PoolSize pool)
    : PacketTracer(scene, lights, camera, path, pool) {
    assert(streams.Lanes() >= laneCount);
    this->streams = &streams;
}

PacketTracer::PacketTracer(const SceneLists& scene, const LightTable& lights, const Camera& camera,
                           SimdPath path, PoolSize pool)
    : stageScene{},
      lights(lights),
      camera(camera),
      streams(nullptr),
      path(path),
      packetLanes(PacketLanes(path)),
      laneCount(PoolLanes(path, pool)),
      lanes{},
      words{},
      outcome{},
      starts{},
      rays{},
      hits{},
      order{},
      packet{},
      packetHits{},
      stepCount{} {
    BuildPacketScene(packetScene, scene);
    assert(packetScene.primitives.size() <= static_cast<size_t>(MAX_STAGE_ITEMS));
    // Entry 0 is "nothing met": no weights, so no event, and no light.
    stageScene.entries = static_cast<int32_t>(packetScene.primitives.size()) + 1;
    for (size_t i = 0; i < packetScene.primitives.size(); ++i) {
        const Primitive* p = packetScene.primitives[i];
        const size_t entry = i + 1;
        const Vector4 normal =
            p->type == SPHERE ? Vector4{} : static_cast<const Triangle*>(p)->normal;
        const float normals[3] = {normal.x, normal.y, normal.z};
        const float colours[3] = {p->material.colour.x, p->material.colour.y, p->material.colour.z};
        stageScene.isSphere[entry] = p->type == SPHERE ? 1.0f : 0.0f;
        for (int axis = 0; axis < 3; ++axis) {
            stageScene.normal[axis][entry] = normals[axis];
            stageScene.colour[axis][entry] = colours[axis];
        }
        stageScene.reflect[entry] = p->material.reflect;
        stageScene.refract[entry] = p->material.refract;
        stageScene.diffuse[entry] = p->material.diffuse;
        stageScene.emit[entry] = p->material.emit;
    }
    stageScene.background[0] = BackgroundColour.x;
    stageScene.background[1] = BackgroundColour.y;
    stageScene.background[2] = BackgroundColour.z;
    for (int32_t i = 0; i < laneCount; ++i) steps[i].resize(STEPS_RESERVED);
}

void PacketTracer::Start(float pixelStep) {
    if (streams == nullptr) {
        StartWords(path, pixelKey, rowLength, starts);
        for (int32_t k = 0; k < starts.count; ++k) {
            const int32_t i = starts.lane[k];
            lanes.drawsAtStart[i] = 0;
            lanes.wordsDrawn[i] = 2;
            for (int32_t w = 0; w < EARLY_WORDS; ++w) lanes.early[w][i] = starts.early[w][k];
            stepCount[i] = 0;
        }
    }
    for (int32_t k = 0; streams != nullptr && k < starts.count; ++k) {
        const int32_t i = starts.lane[k];
        RandomStream& random = (*streams)[i];
        const uint32_t* next = random.Peek(2);
        starts.word[0][k] = next[0];
        starts.word[1][k] = next[1];
        lanes.drawsAtStart[i] = random.draws;
        stepCount[i] = 0;
        random.Consume(2);
    }
    StartLanes(path, camera, pixelStep, starts);
    for (int32_t k = 0; k < starts.count; ++k) {
        const int32_t i = starts.lane[k];
        rays.originX[i] = starts.origin[0][k];
        rays.originY[i] = starts.origin[1][k];
        rays.originZ[i] = starts.origin[2][k];
        rays.directionX[i] = starts.direction[0][k];
        rays.directionY[i] = starts.direction[1][k];
        rays.directionZ[i] = starts.direction[2][k];
        lanes.phase[i] = LANE_PATH;
        lanes.depth[i] = 0;
        lanes.flags[i] = 0;
    }
}

namespace {

// The waiting lanes by kind, into order: a counting sort on shadow or path
// and the signs of the direction. Rays of one octant face the same three of
// the room's six walls, and shadow rays all rise to the lamp, so a packet of
// them passes over more primitives without their edge tests. Which packet a
// ray is asked in changes no answer, so the octant is read off the sign
// bits (a -0 counts as negative). Returns how many lanes wait; the idle
// lanes go last, past them, and are not asked about.
int32_t SortWaitingLanes(int32_t laneCount, const LaneState& lanes, const LaneRays& rays,
                         int32_t* order) {
    constexpr int32_t KINDS = 16;
    constexpr int32_t IDLE_KIND = KINDS;
    // Lanes side by side often share a kind (a tile's camera rays all do),
    // so the counts are kept in four interleaved sets: an increment then
    // never waits on the one just before it.
    constexpr int32_t SETS = 4;
    static_assert(MAX_POOL_LANES % SETS == 0);
    int32_t kind[MAX_POOL_LANES];
    for (int32_t i = 0; i < laneCount; ++i) {
        const uint32_t octant = std::bit_cast<uint32_t>(rays.directionX[i]) >> 31 |
                                std::bit_cast<uint32_t>(rays.directionY[i]) >> 31 << 1 |
                                std::bit_cast<uint32_t>(rays.directionZ[i]) >> 31 << 2;
        const int32_t phase = lanes.phase[i];
        kind[i] = phase == LANE_IDLE ? IDLE_KIND
                                     : (phase == LANE_PATH) * 8 + static_cast<int32_t>(octant);
    }
    int32_t count[SETS][KINDS + 1] = {};
    for (int32_t i = 0; i < laneCount; i += SETS) {
        for (int32_t j = 0; j < SETS; ++j) ++count[j][kind[i + j]];
    }
    int32_t next[SETS][KINDS + 1];
    int32_t placed = 0;
    int32_t waiting = 0;
    for (int32_t k = 0; k <= KINDS; ++k) {
        if (k == IDLE_KIND) waiting = placed;
        for (int32_t j = 0; j < SETS; ++j) {
            next[j][k] = placed;
            placed += count[j][k];
        }
    }
    for (int32_t i = 0; i < laneCount; i += SETS) {
        for (int32_t j = 0; j < SETS; ++j) order[next[j][kind[i + j]]++] = i + j;
    }
    return waiting;
}

}  // namespace

void PacketTracer::Query() {
    const int32_t waiting = SortWaitingLanes(laneCount, lanes, rays, order);
    // A packet at a time; the last one's spare lanes repeat its last ray,
    // whose answer they do not hand back.
    for (int32_t base = 0; base < waiting; base += packetLanes) {
        const int32_t count = waiting - base < packetLanes ? waiting - base : packetLanes;
        for (int32_t k = 0; k < packetLanes; ++k) {
            const int32_t i = order[base + (k < count ? k : count - 1)];
            packet.originX[k] = rays.originX[i];
            packet.originY[k] = rays.originY[i];
            packet.originZ[k] = rays.originZ[i];
            packet.directionX[k] = rays.directionX[i];
            packet.directionY[k] = rays.directionY[i];
            packet.directionZ[k] = rays.directionZ[i];
        }
        NearestInPacket(packetScene, path, packet, packetHits);
        for (int32_t k = 0; k < count; ++k) {
            const int32_t i = order[base + k];
            hits.item[i] = packetHits.item[k];
            hits.pointX[i] = packetHits.pointX[k];
            hits.pointY[i] = packetHits.pointY[k];
            hits.pointZ[i] = packetHits.pointZ[k];
            hits.normalX[i] = packetHits.normalX[k];
            hits.normalY[i] = packetHits.normalY[k];
            hits.normalZ[i] = packetHits.normalZ[k];
        }
    }
}

void PacketTracer::Advance() {
    if (streams == nullptr) {
        // Per-pixel streams: every lane on a path ray makes the words it
        // may need and counts those it used (a lane on another ray uses none).
        RoundWords(path, pixelKey, rowLength, laneCount, lanes, words);
        AdvanceLanes(path, laneCount, stageScene, lights, hits, words, lanes, rays, outcome);
        for (int32_t i = 0; i < laneCount; ++i) lanes.wordsDrawn[i] += outcome.used[i];
    } else {
        AdvanceSharingStreams();
    }
    // Then the lanes that left a step for the way back.
    int32_t listed[MAX_POOL_LANES];
    int32_t stepping = 0;
    for (int32_t i = 0; i < laneCount; ++i) {
        listed[stepping] = i;
        stepping += outcome.step[i] != STEP_NONE;
    }
    for (int32_t k = 0; k < stepping; ++k) {
        const int32_t i = listed[k];
        std::vector<PathStep>& list = steps[i];
        if (stepCount[i] == list.size()) list.resize(2 * list.size());  // a long specular path
        list[stepCount[i]++] = {
            outcome.step[i] == STEP_DIFFUSE,
            outcome.stepScale[i],
            {outcome.stepDirect[0][i], outcome.stepDirect[1][i], outcome.stepDirect[2][i]},
            outcome.stepBounceWeight[i],
            {outcome.stepSurface[0][i], outcome.stepSurface[1][i], outcome.stepSurface[2][i]}};
    }
}

void PacketTracer::AdvanceSharingStreams() {
    // The lanes on a path ray read the words they may need (a shadow ray's
    // lane draws nothing) and draw only those they used. Which lanes are
    // which is a matter of chance, so they are listed without a branch.
    int32_t listed[MAX_POOL_LANES];
    int32_t onPath = 0;
    for (int32_t i = 0; i < laneCount; ++i) {
        listed[onPath] = i;
        onPath += lanes.phase[i] == LANE_PATH;
    }
    for (int32_t k = 0; k < onPath; ++k) {
        const int32_t i = listed[k];
        const uint32_t* next = (*streams)[i].Peek(MAX_ROUND_WORDS);
        for (int32_t j = 0; j < MAX_ROUND_WORDS; ++j) words.word[j][i] = next[j];
    }
    AdvanceLanes(path, laneCount, stageScene, lights, hits, words, lanes, rays, outcome);
    for (int32_t k = 0; k < onPath; ++k) {
        const int32_t i = listed[k];
        (*streams)[i].Consume(outcome.used[i]);
    }
}

Vector3 PacketTracer::Colour(int32_t i) const {
    return LaneColour(steps[i].data(), stepCount[i],
                      {outcome.last[0][i], outcome.last[1][i], outcome.last[2][i]});
}
