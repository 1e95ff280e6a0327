#include "transport/packet_stages.h"

#include <cmath>

#include "scene/scene_tables.h"
#include "transport/estimator_rules.h"

namespace {

constexpr Vector3 BLACK = {0.0f, 0.0f, 0.0f};

// A call whose colour is scale x its child's. A scale of exactly 1 changes no
// bit of any colour and is left out.
void PushScale(PacketLane& lane, float scale) {
    if (scale != 1.0f) lane.steps.push_back({false, scale, BLACK, 0.0f, BLACK});
}

// The estimator calling itself with a new ray at depth and flags.
void Follow(PacketLane& lane, const Vector4& origin, const Vector4& direction, int32_t depth,
            int32_t flags) {
    lane.phase = LANE_PATH;
    lane.origin = origin;
    lane.direction = direction;
    lane.depth = depth;
    lane.flags = flags;
}

bool End(PacketLane& lane, const Vector3& colour) {
    lane.phase = LANE_IDLE;
    lane.last = colour;
    return true;
}

// The bounce of a diffuse surface once its direct light is known: uniform in
// theta over the whole sphere, into the normal's hemisphere by negating all
// of b, traced at depth + 1 with emission off.
void Bounce(PacketLane& lane, const Vector3& direct, RandomStream& random) {
    const Vector4& n = lane.surface.normal;
    const Vector4& p = lane.surface.point;
    Vector4 b;
    float cosineBounce;
    BounceDirection(n, random, b, cosineBounce);
    const float bounceWeight = (1.0f - lane.g) * cosineBounce;
    lane.steps.push_back(
        {true, lane.scale, direct, bounceWeight, lane.surface.primitive->material.colour});
    Follow(lane, OffsetPoint(p, RAY_OFFSET, b), b, lane.depth + 1, NO_EMISSION);
}

// A diffuse event: black at the depth limit; otherwise one point on the lamp,
// whose shadow ray is asked for only when its weight is not +0.
bool DiffuseEvent(PacketLane& lane, const HitRecord& hit, float scale, const LightTable& lights,
                  RandomStream& random) {
    if (lane.depth + 1 >= DEPTH_LIMIT) return End(lane, scale * BLACK);
    const Vector4& n = hit.normal;
    const Vector4& p = hit.point;
    Vector4 q;
    Vector3 lightNormal;
    SampleLightPoint(q, lightNormal, lights, random);
    Vector4 l;
    const float distanceSquared = LightDirection(q, p, l);
    const float g = LightFactor(l, lightNormal, distanceSquared, lights.totalArea);
    const float facing = Dot3(n, l);
    lane.surface = hit;
    lane.g = g;
    lane.directWeight = (facing > 0.0f ? facing : 0.0f) * g;
    lane.scale = scale;
    if (lane.directWeight != 0.0f || std::signbit(lane.directWeight)) {
        lane.phase = LANE_SHADOW;
        lane.origin = OffsetPoint(p, RAY_OFFSET, l);
        lane.direction = l;
        return false;
    }
    Bounce(lane, BLACK, random);
    return false;
}

}  // namespace

void StartLaneSample(PacketLane& lane, int32_t x, int32_t y, float u, float v, const Camera& camera,
                     RandomStream& random) {
    lane.x = x;
    lane.y = y;
    lane.steps.clear();
    lane.drawsAtStart = random.draws;
    // The camera writes x, y, z only: w stays a point's 1 and a direction's 0.
    Vector4 origin = {0.0f, 0.0f, 0.0f, 1.0f};
    Vector4 direction = {0.0f, 0.0f, 0.0f, 0.0f};
    camera.GenerateRay(origin, direction, u, v, random);
    Follow(lane, origin, direction, 0, 0);
}

bool LanePathHit(PacketLane& lane, const HitRecord& hit, const LightTable& lights,
                 RandomStream& random) {
    if (lane.depth >= DEPTH_LIMIT) return End(lane, BLACK);
    if (hit.primitive == nullptr) return End(lane, BackgroundColour);
    const Material& material = hit.primitive->material;
    const Vector4& n = hit.normal;
    const Vector4& p = hit.point;
    const Vector4& direction = lane.direction;
    // Every call made here has depth below the limit, so none drops its
    // weight for ending there: only a ray that never leaves the glass does.
    float reflect = material.reflect;
    float refract = material.refract;
    const float diffuse = material.diffuse;
    const float emit = material.emit;

    switch (ChooseEvent(material, random.NextUnit())) {
        case Diffuse:
            return DiffuseEvent(lane, hit, (refract + reflect) + diffuse, lights, random);
        case Emit:
            return End(lane, emit * ((lane.flags & NO_EMISSION) ? BLACK : material.colour));
        case Reflect: {
            const Vector4 reflected = ReflectedDirection(direction, n);
            PushScale(lane, (refract + reflect) + diffuse);
            Follow(lane, OffsetPoint(p, RAY_OFFSET, n), reflected, lane.depth, 0);
            return false;
        }
        case Refract: {
            const float c = Dot3(n, direction);
            const Refraction glass = RefractionAt(c);
            if (glass.k < 0.0f) {
                refract = 0.0f;
                return End(lane, ((refract + reflect) + diffuse) * BLACK);
            }
            const Vector4 refracted = RefractedDirection(glass, direction, n, c);
            PushScale(lane, (refract + reflect) + diffuse);
            Follow(lane, OffsetPoint(p, glass.side * RAY_OFFSET, n), refracted, lane.depth, 0);
            return false;
        }
    }
    return End(lane, BLACK);
}

void LaneShadowHit(PacketLane& lane, const Primitive* shadow, RandomStream& random) {
    Vector3 direct = BLACK;
    if (shadow != nullptr && shadow->material.emit == 1.0f)
        direct = lane.directWeight * shadow->material.colour;
    Bounce(lane, direct, random);
}

Vector3 LaneColour(const PacketLane& lane) {
    Vector3 colour = lane.last;
    for (auto step = lane.steps.rbegin(); step != lane.steps.rend(); ++step) {
        if (step->diffuse) {
            colour = step->scale *
                     DiffuseReflected(step->direct, step->bounceWeight, colour, step->surface);
        } else {
            colour = step->scale * colour;
        }
    }
    return colour;
}
