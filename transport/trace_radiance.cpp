#include "transport/trace_radiance.h"

#include "sampling/light_point.h"
#include "scene/scene_tables.h"
#include "transport/estimator_rules.h"

// One sample along one ray: find the surface, choose one event in proportion
// to the material's weights, follow only that event, and scale its colour by a
// sum of the weights. Everything lives on the stack of this call and of the
// calls it makes; the generator is the only thing it changes besides colour.
// The rules are those of transport/estimator_rules.h, with one lane.

namespace {

using OneLane = Lanes<1>;
using Vec1 = LaneVector<float>;

// The nearest surface along a ray: what it is made of (no weights and no
// light when nothing is met), for the rules.
struct SurfaceMet {
    HitRecord hit;
    Weights<OneLane> weights;
    Vec1 colour;
};

SurfaceMet NearestMet(const SceneLists& scene, const Vec1& origin, const Vec1& direction) {
    SurfaceMet met{};
    NearestSurface(scene, PlainPoint(origin), PlainDirection(direction), met.hit);
    if (met.hit.primitive != nullptr) {
        const Material& m = met.hit.primitive->material;
        met.weights = {m.reflect, m.refract, m.diffuse, m.emit};
        met.colour = Lanes3(m.colour);
    }
    return met;
}

Vec1 Traced(const Vec1& origin, const Vec1& direction, int depth, int flags,
            const SceneLists& scene, const LightTable& lights, RandomStream& random, bool& traced) {
    Vector3 colour;
    traced = TraceRadiance(colour, PlainPoint(origin), PlainDirection(direction), depth, flags,
                           scene, lights, random);
    return Lanes3(colour);
}

// Direct light from one point on the lamp plus one bounce in a random
// direction, the bounce with emission off so the lamp is not counted twice.
// Black once the bounce would pass the depth limit.
Vec1 DiffuseColour(const SurfaceMet& met, int depth, const SceneLists& scene,
                   const LightTable& lights, RandomStream& random) {
    if (!BounceWithinLimit(depth)) return {0.0f, 0.0f, 0.0f};
    const Vec1 n = Lanes3(met.hit.normal), p = Lanes3(met.hit.point);

    Vec1 q, lightNormal, l;
    const double triangleDraw = random.NextUnit(), fDraw = random.NextUnit();
    LightPoint<OneLane>(lights, triangleDraw, fDraw, random.NextUnit(), q, lightNormal);
    const float distanceSquared = LightDirection(q, p, l);
    const float g = LightFactor(l, lightNormal, distanceSquared, lights.totalArea);

    Vec1 b;
    float cosineBounce;
    const double thetaDraw = random.NextUnit();
    BounceDirection<OneLane>(n, thetaDraw, random.NextUnit(), true, b, cosineBounce);

    bool traced;
    const Vec1 bounce = Traced(OffsetPoint(p, RAY_OFFSET, b), b, depth + 1, NO_EMISSION, scene,
                               lights, random, traced);

    // The shadow ray is traced after the bounce: it draws nothing, so the
    // draws keep their order, and as the last query of the event nothing
    // waits for it but the sum below, which lets the processor run it
    // alongside what comes next (a few per cent more samples a second).
    // It is not stopped at q: the light counts when the first thing along l
    // is any light.
    const float directWeight = DirectWeight(n, l, g);
    Vec1 direct = {0.0f, 0.0f, 0.0f};
    if (NeedsShadowRay(directWeight)) {
        const SurfaceMet shadow = NearestMet(scene, OffsetPoint(p, RAY_OFFSET, l), l);
        direct = DirectLight<OneLane>(directWeight, shadow.weights.emit, shadow.colour);
    }
    return DiffuseReflected(direct, BounceWeight(g, cosineBounce), bounce, met.colour);
}

}  // namespace

bool TraceRadiance(Vector3& colour, const Vector4& origin, const Vector4& direction, int depth,
                   int flags, const SceneLists& scene, const LightTable& lights,
                   RandomStream& random) {
    if (PastDepthLimit(depth)) {
        colour = {0.0f, 0.0f, 0.0f};
        return false;
    }
    const Vec1 d = Lanes3(direction);
    const SurfaceMet met = NearestMet(scene, Lanes3(origin), d);
    if (met.hit.primitive == nullptr) {
        colour = BackgroundColour;
        return true;
    }
    const Vec1 n = Lanes3(met.hit.normal), p = Lanes3(met.hit.point);

    // Working copies: an event whose ray ends at the depth limit, or never
    // leaves the glass, drops its weight from the sum.
    float reflect = met.weights.reflect;
    float refract = met.weights.refract;
    const float diffuse = met.weights.diffuse;
    bool traced = true;
    Vec1 c = {0.0f, 0.0f, 0.0f};

    switch (ChooseEvent<OneLane>(met.weights, random.NextUnit())) {
        case Diffuse:
            c = DiffuseColour(met, depth, scene, lights, random);
            break;
        case Emit:
            colour = Plain3(
                EmittedColour<OneLane>(met.weights.emit, met.colour, (flags & NO_EMISSION) != 0));
            return true;
        case Reflect:
            // Not renormalised; the new ray starts on the side the normal
            // points to, also when the ray came from inside the glass.
            c = Traced(OffsetPoint(p, RAY_OFFSET, n), ReflectedDirection(d, n), depth, 0, scene,
                       lights, random, traced);
            if (!traced) reflect = 0.0f;
            break;
        case Refract: {
            const float cosine = Dot3(n, d);
            const Refraction<float> glass = RefractionAt(cosine);
            if (TotallyReflected(glass)) {
                refract = 0.0f;  // black, and nothing traced
                break;
            }
            // Just inside the surface when entering, just outside when leaving.
            c = Traced(OffsetPoint(p, glass.side * RAY_OFFSET, n),
                       RefractedDirection(glass, d, n, cosine), depth, 0, scene, lights, random,
                       traced);
            if (!traced) refract = 0.0f;
            break;
        }
    }
    colour = Plain3(EventScale(reflect, refract, diffuse) * c);
    return true;
}
