#include "transport/trace_radiance.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "sampling/scaled_sin_cos.h"
#include "scene/scene_tables.h"

// One sample along one ray: find the surface, choose one event in proportion
// to the material's weights, follow only that event, and scale its colour by a
// sum of the weights. Everything lives on the stack of this call and of the
// calls it makes; the generator is the only thing it changes besides colour.

namespace {

constexpr float INDEX_LEAVING = 1.5f;  // glass to air: the glass's index
constexpr float INDEX_LEAVING_SQUARED = 2.25f;
constexpr float INDEX_ENTERING = 0.6666667f;  // air to glass: 1 / 1.5
constexpr float INDEX_ENTERING_SQUARED = 0.44444445f;
constexpr float LIGHT_FACTOR_SCALE = 0.15915494f;  // 1 / (2 pi)
constexpr float THETA_RANGE = 3.1415927f;          // pi
constexpr float PHI_RANGE = 6.2831855f;            // 2 pi
constexpr float DIFFUSE_FACTOR = 1.5707964f;       // pi / 2

// A point a little way along a vector; points keep w = 1.
Vector4 OffsetPoint(const Vector4& point, float distance, const Vector4& along) {
    return Point(point + distance * along);
}

// x with its sign bit toggled where flip has it set: -x or x exactly.
float FlipSign(float x, uint32_t flip) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits ^= flip;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

SurfaceEvent ChooseEvent(const Material& material, RandomStream& random) {
    const float reflect = material.reflect;
    const float refract = material.refract;
    const float partial = (material.emit + refract) + reflect;
    // The total is a float sum; only the draw and the scaled draw are double.
    const double u = random.NextUnit();
    const double r = u * (partial + material.diffuse);
    if (r < reflect) return Reflect;
    if (r < refract + reflect) return Refract;
    if (r < partial) return Emit;
    return Diffuse;
}

// Direct light from one point on the lamp plus one bounce in a random
// direction, the bounce with emission off so the lamp is not counted twice.
// Black once the bounce would pass the depth limit.
Vector3 DiffuseColour(const HitRecord& hit, int depth, const SceneLists& scene,
                      const LightTable& lights, RandomStream& random) {
    if (depth + 1 >= DEPTH_LIMIT) return {0.0f, 0.0f, 0.0f};
    const Vector4& n = hit.normal;
    const Vector4& p = hit.point;

    Vector4 q;
    Vector3 lightNormal;
    SampleLightPoint(q, lightNormal, lights, random);
    const Vector4 v = Direction(q - p);
    const float distanceSquared = v.x * v.x + v.y * v.y + v.z * v.z;
    const Vector4 l = Normalize4(v);

    // A point that sits on the light sample itself has no direction to the
    // light and 0 / 0 here; the NaN test below sends it to 0 like a light
    // seen from behind, so the bounce carries the whole weight.
    float g = -Dot3(l, lightNormal) / distanceSquared * lights.totalArea * LIGHT_FACTOR_SCALE;
    if (!(g >= 0.0f)) {
        g = 0.0f;
    } else if (g > 1.0f) {
        g = 1.0f;
    }

    // Uniform in theta over the whole sphere, in world axes. theta is a float
    // and takes the float sine and cosine; phi stays double and takes the
    // double ones; each product is rounded to float as it is stored.
    const float theta = static_cast<float>(random.NextUnit() * THETA_RANGE);
    const double phi = random.NextUnit() * static_cast<double>(PHI_RANGE);
    const float sinTheta = std::sin(theta);
    float alongY, alongX;
    ScaledSinCos(phi, sinTheta, alongY, alongX);
    Vector4 b = {alongX, alongY, std::cos(theta), 0.0f};
    // Into the hemisphere of the normal by negating all of b, not by mirroring
    // it in the surface. Half the directions need it, at random, so the
    // negation is a sign flip by mask rather than a branch guessed wrong half
    // the time.
    float cosineBounce = Dot3(n, b);
    const uint32_t flip = static_cast<uint32_t>(cosineBounce < 0.0f) << 31;
    b = {FlipSign(b.x, flip), FlipSign(b.y, flip), FlipSign(b.z, flip), 0.0f};
    cosineBounce = FlipSign(cosineBounce, flip);

    Vector3 bounce;
    TraceRadiance(bounce, OffsetPoint(p, RAY_OFFSET, b), b, depth + 1, NO_EMISSION, scene, lights,
                  random);

    // The shadow ray is traced after the bounce: it draws nothing, so the
    // draws keep their order, and as the last query of the event nothing
    // waits for it but the sum below, which lets the processor run it
    // alongside what comes next (a few per cent more samples a second).
    // It is not stopped at q: the light counts when the first thing along l
    // is any light. And since it draws nothing, when the direct term's weight
    // is +0 (the surface turns away from the sample, or sees the lamp's back)
    // it is not traced: +0 times a light's colour, which is finite and not
    // negative, is the same +0 as no light at all.
    const float facing = Dot3(n, l);
    const float directWeight = (facing > 0.0f ? facing : 0.0f) * g;
    Vector3 direct = {0.0f, 0.0f, 0.0f};
    if (directWeight != 0.0f || std::signbit(directWeight)) {
        HitRecord shadow;
        NearestSurface(scene, OffsetPoint(p, RAY_OFFSET, l), l, shadow);
        if (shadow.primitive != nullptr && shadow.primitive->material.emit == 1.0f) {
            direct = directWeight * shadow.primitive->material.colour;
        }
    }

    const Vector3& surface = hit.primitive->material.colour;
    const float bounceWeight = (1.0f - g) * cosineBounce;
    const Vector3 arriving = direct + bounceWeight * bounce;
    return {arriving.x * surface.x * DIFFUSE_FACTOR, arriving.y * surface.y * DIFFUSE_FACTOR,
            arriving.z * surface.z * DIFFUSE_FACTOR};
}

}  // namespace

bool TraceRadiance(Vector3& colour, const Vector4& origin, const Vector4& direction, int depth,
                   int flags, const SceneLists& scene, const LightTable& lights,
                   RandomStream& random) {
    if (depth >= DEPTH_LIMIT) {
        colour = {0.0f, 0.0f, 0.0f};
        return false;
    }

    HitRecord hit;
    NearestSurface(scene, origin, direction, hit);
    if (hit.primitive == nullptr) {
        colour = BackgroundColour;
        return true;
    }
    const Material& material = hit.primitive->material;
    const Vector4& n = hit.normal;
    const Vector4& p = hit.point;

    // Working copies: an event whose ray ends at the depth limit, or never
    // leaves the glass, drops its weight from the sum.
    float reflect = material.reflect;
    float refract = material.refract;
    const float diffuse = material.diffuse;
    const float emit = material.emit;

    switch (ChooseEvent(material, random)) {
        case Diffuse: {
            const Vector3 d = DiffuseColour(hit, depth, scene, lights, random);
            colour = ((refract + reflect) + diffuse) * d;
            return true;
        }
        case Emit: {
            // A bounce ray arrives with emission off: the lamp it meets was
            // already counted as direct light at the surface it left.
            const Vector3 e = (flags & NO_EMISSION) ? Vector3{0.0f, 0.0f, 0.0f} : material.colour;
            colour = emit * e;
            return true;
        }
        case Reflect: {
            // Not renormalised; the new ray starts on the side the normal points
            // to, also when the ray came from inside the glass.
            const float c = Dot3(n, direction);
            const Vector4 reflected = Direction(direction - 2.0f * c * n);
            Vector3 r;
            if (!TraceRadiance(r, OffsetPoint(p, RAY_OFFSET, n), reflected, depth, 0, scene, lights,
                               random)) {
                reflect = 0.0f;
            }
            colour = ((refract + reflect) + diffuse) * r;
            return true;
        }
        case Refract: {
            // The normal points out of the glass, so its sign against the ray tells
            // entering from leaving. The term under the root is the index squared
            // times (1 - |c|) squared, so only a leaving ray below c = 1/3 is
            // totally reflected; that sample is black and traces nothing.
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
            Vector3 t = {0.0f, 0.0f, 0.0f};
            if (k < 0.0f) {
                refract = 0.0f;
            } else {
                const float a = side * std::sqrt(k) - eta * c;
                const Vector4 refracted = Normalize3(Direction(eta * direction + a * n));
                // Just inside the surface when entering, just outside when leaving.
                if (!TraceRadiance(t, OffsetPoint(p, side * RAY_OFFSET, n), refracted, depth, 0,
                                   scene, lights, random)) {
                    refract = 0.0f;
                }
            }
            colour = ((refract + reflect) + diffuse) * t;
            return true;
        }
    }
    return true;
}
