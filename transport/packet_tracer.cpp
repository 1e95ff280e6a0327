#include "transport/packet_tracer.h"

namespace {

// Room for the combinations of a path: two diffuse surfaces and the
// specular steps whose weights do not sum to exactly 1 (none in the
// program's scene); a longer path only grows the list once.
constexpr size_t STEPS_RESERVED = 32;

}  // namespace

PacketTracer::PacketTracer(const SceneLists& scene, const LightTable& lights, const Camera& camera,
                           LaneStreams& streams, SimdPath path)
    : lights(&lights),
      camera(camera),
      streams(&streams),
      path(path),
      laneCount(PacketLanes(path)),
      rays{},
      hits{} {
    BuildPacketScene(packetScene, scene);
    for (PacketLane& lane : lanes) lane.steps.reserve(STEPS_RESERVED);
}

void PacketTracer::Start(int32_t lane, int32_t x, int32_t y, float pixelStep) {
    const float u = (static_cast<float>(x) + 0.5f) * pixelStep;
    const float v = (static_cast<float>(y) + 0.5f) * pixelStep;
    StartLaneSample(lanes[lane], x, y, u, v, camera, (*streams)[lane]);
}

void PacketTracer::Query() {
    // An idle lane keeps its last ray; its answer is never read.
    for (int32_t i = 0; i < laneCount; ++i)
        SetLaneRay(rays, i, lanes[i].origin, lanes[i].direction);
    NearestInPacket(packetScene, path, rays, hits);
}

void PacketTracer::AdvanceShadow(int32_t i) {
    const int32_t item = hits.item[i];
    LaneShadowHit(lanes[i], item < 0 ? nullptr : packetScene.primitives[item], (*streams)[i]);
}

bool PacketTracer::AdvancePath(int32_t i) {
    PacketLane& lane = lanes[i];
    HitRecord hit;
    LaneHitRecord(packetScene, hits, i, lane.origin, lane.direction, hit);
    return LanePathHit(lane, hit, *lights, (*streams)[i]);
}
