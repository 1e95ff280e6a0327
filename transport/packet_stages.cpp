#include "transport/packet_stages.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "sampling/scaled_sin_cos.h"
#include "scene/scene_tables.h"
#include "transport/trace_radiance.h"

namespace {

// The estimator's constants, with their meaning there.
constexpr float INDEX_LEAVING = 1.5f;  // glass to air: the glass's index
constexpr float INDEX_LEAVING_SQUARED = 2.25f;
constexpr float INDEX_ENTERING = 0.6666667f;  // air to glass: 1 / 1.5
constexpr float INDEX_ENTERING_SQUARED = 0.44444445f;
constexpr float LIGHT_FACTOR_SCALE = 0.15915494f;  // 1 / (2 pi)
constexpr float THETA_RANGE = 3.1415927f;          // pi
constexpr float PHI_RANGE = 6.2831855f;            // 2 pi
constexpr float DIFFUSE_FACTOR = 1.5707964f;       // pi / 2

constexpr Vector3 BLACK = {0.0f, 0.0f, 0.0f};

// x with its sign bit toggled where flip has it set: -x or x exactly.
float FlipSign(float x, uint32_t flip) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits ^= flip;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

Vector4 OffsetPoint(const Vector4& point, float distance, const Vector4& along) {
    return Point(point + distance * along);
}

SurfaceEvent ChooseEvent(const Material& material, RandomStream& random) {
    const float reflect = material.reflect;
    const float refract = material.refract;
    const float partial = (material.emit + refract) + reflect;
    const double u = random.NextUnit();
    const double r = u * (partial + material.diffuse);
    if (r < reflect) return Reflect;
    if (r < refract + reflect) return Refract;
    if (r < partial) return Emit;
    return Diffuse;
}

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
    const float theta = static_cast<float>(random.NextUnit() * THETA_RANGE);
    const double phi = random.NextUnit() * static_cast<double>(PHI_RANGE);
    const float sinTheta = std::sin(theta);
    float alongY, alongX;
    ScaledSinCos(phi, sinTheta, alongY, alongX);
    Vector4 b = {alongX, alongY, std::cos(theta), 0.0f};
    // Half the directions turn over, at random: a sign flip by mask, not a
    // branch guessed wrong half the time.
    float cosineBounce = Dot3(n, b);
    const uint32_t flip = static_cast<uint32_t>(cosineBounce < 0.0f) << 31;
    b = {FlipSign(b.x, flip), FlipSign(b.y, flip), FlipSign(b.z, flip), 0.0f};
    cosineBounce = FlipSign(cosineBounce, flip);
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
    const Vector4 v = Direction(q - p);
    const float distanceSquared = v.x * v.x + v.y * v.y + v.z * v.z;
    const Vector4 l = Normalize4(v);
    float g = -Dot3(l, lightNormal) / distanceSquared * lights.totalArea * LIGHT_FACTOR_SCALE;
    if (!(g >= 0.0f)) {
        g = 0.0f;
    } else if (g > 1.0f) {
        g = 1.0f;
    }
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

    switch (ChooseEvent(material, random)) {
        case Diffuse:
            return DiffuseEvent(lane, hit, (refract + reflect) + diffuse, lights, random);
        case Emit:
            return End(lane, emit * ((lane.flags & NO_EMISSION) ? BLACK : material.colour));
        case Reflect: {
            const float c = Dot3(n, direction);
            const Vector4 reflected = Direction(direction - 2.0f * c * n);
            PushScale(lane, (refract + reflect) + diffuse);
            Follow(lane, OffsetPoint(p, RAY_OFFSET, n), reflected, lane.depth, 0);
            return false;
        }
        case Refract: {
            const float c = Dot3(n, direction);
            float eta, k, side;
            if (c < 0.0f) {
                eta = INDEX_ENTERING;
                k = 1.0f - INDEX_ENTERING_SQUARED * ((1.0f + c) * (1.0f + c));
                side = -1.0f;
            } else {
                eta = INDEX_LEAVING;
                k = 1.0f - INDEX_LEAVING_SQUARED * ((1.0f - c) * (1.0f - c));
                side = 1.0f;
            }
            if (k < 0.0f) {
                refract = 0.0f;
                return End(lane, ((refract + reflect) + diffuse) * BLACK);
            }
            const float a = side * std::sqrt(k) - eta * c;
            const Vector4 refracted = Normalize3(Direction(eta * direction + a * n));
            PushScale(lane, (refract + reflect) + diffuse);
            Follow(lane, OffsetPoint(p, side * RAY_OFFSET, n), refracted, lane.depth, 0);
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
            const Vector3 arriving = step->direct + step->bounceWeight * colour;
            const Vector3& surface = step->surface;
            colour = step->scale * Vector3{arriving.x * surface.x * DIFFUSE_FACTOR,
                                           arriving.y * surface.y * DIFFUSE_FACTOR,
                                           arriving.z * surface.z * DIFFUSE_FACTOR};
        } else {
            colour = step->scale * colour;
        }
    }
    return colour;
}
