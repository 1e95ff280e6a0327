#include "transport/trace_radiance.h"

#include "scene/scene_tables.h"
#include "transport/estimator_rules.h"

// One sample along one ray: find the surface, choose one event in proportion
// to the material's weights, follow only that event, and scale its colour by a
// sum of the weights. Everything lives on the stack of this call and of the
// calls it makes; the generator is the only thing it changes besides colour.
// The rules are those of transport/estimator_rules.h, on one lane.

namespace {

using OneLane = Lanes<1>;

Weights<OneLane> WeightsOf(const Material& m) {
    return {m.reflect, m.refract, m.diffuse, m.emit};
}

// Direct light from one point on the lamp plus one bounce in a random
// direction, the bounce with emission off so the lamp is not counted twice.
// Black once the bounce would pass the depth limit.
Vector3 DiffuseColour(const HitRecord& hit, int depth, const SceneLists& scene,
                      const LightTable& lights, RandomStream& random) {
    if (!BounceWithinLimit(depth)) return {0.0f, 0.0f, 0.0f};
    const Vector4& n = hit.normal;
    const Vector4& p = hit.point;

    Vector4 q;
    Vector3 lightNormal;
    SampleLightPoint(q, lightNormal, lights, random);
    Vector4 l;
    const float distanceSquared = LightDirection(q, p, l);
    const float g = LightFactor(l, lightNormal, distanceSquared, lights.totalArea);

    Vector4 b;
    float cosineBounce;
    const double thetaDraw = random.NextUnit();
    const double phiDraw = random.NextUnit();
    BounceDirection<OneLane>(n, thetaDraw, phiDraw, true, b, cosineBounce);

    Vector3 bounce;
    TraceRadiance(bounce, OffsetPoint(p, RAY_OFFSET, b), b, depth + 1, NO_EMISSION, scene, lights,
                  random);

    // The shadow ray is traced after the bounce: it draws nothing, so the
    // draws keep their order, and as the last query of the event nothing
    // waits for it but the sum below, which lets the processor run it
    // alongside what comes next (a few per cent more samples a second).
    // It is not stopped at q: the light counts when the first thing along l
    // is any light.
    const float directWeight = DirectWeight(n, l, g);
    Vector3 direct = {0.0f, 0.0f, 0.0f};
    if (NeedsShadowRay(directWeight)) {
        HitRecord shadow;
        NearestSurface(scene, OffsetPoint(p, RAY_OFFSET, l), l, shadow);
        if (shadow.primitive != nullptr) {
            direct = DirectLight<OneLane>(directWeight, shadow.primitive->material.emit,
                                          shadow.primitive->material.colour);
        }
    }
    return DiffuseReflected(direct, BounceWeight(g, cosineBounce), bounce,
                            hit.primitive->material.colour);
}

}  // namespace

bool TraceRadiance(Vector3& colour, const Vector4& origin, const Vector4& direction, int depth,
                   int flags, const SceneLists& scene, const LightTable& lights,
                   RandomStream& random) {
    if (PastDepthLimit(depth)) {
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
    Vector3 c = {0.0f, 0.0f, 0.0f};

    switch (ChooseEvent<OneLane>(WeightsOf(material), random.NextUnit())) {
        case Diffuse:
            c = DiffuseColour(hit, depth, scene, lights, random);
            break;
        case Emit:
            colour =
                EmittedColour<OneLane>(material.emit, material.colour, (flags & NO_EMISSION) != 0);
            return true;
        case Reflect:
            // Not renormalised; the new ray starts on the side the normal
            // points to, also when the ray came from inside the glass.
            if (!TraceRadiance(c, OffsetPoint(p, RAY_OFFSET, n), ReflectedDirection(direction, n),
                               depth, 0, scene, lights, random)) {
                reflect = 0.0f;
            }
            break;
        case Refract: {
            const float cosine = Dot3(n, direction);
            const Refraction<float> glass = RefractionAt(cosine);
            if (TotallyReflected(glass)) {
                refract = 0.0f;  // black, and nothing traced
                break;
            }
            // Just inside the surface when entering, just outside when leaving.
            if (!TraceRadiance(c, OffsetPoint(p, glass.side * RAY_OFFSET, n),
                               RefractedDirection(glass, direction, n, cosine), depth, 0, scene,
                               lights, random)) {
                refract = 0.0f;
            }
            break;
        }
    }
    colour = EventScale(reflect, refract, diffuse) * c;
    return true;
}
