#include "transport/trace_radiance.h"

#include <cmath>

#include "scene/scene_tables.h"
#include "transport/estimator_rules.h"

// One sample along one ray: find the surface, choose one event in proportion
// to the material's weights, follow only that event, and scale its colour by a
// sum of the weights. Everything lives on the stack of this call and of the
// calls it makes; the generator is the only thing it changes besides colour.

namespace {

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
    Vector4 l;
    const float distanceSquared = LightDirection(q, p, l);
    const float g = LightFactor(l, lightNormal, distanceSquared, lights.totalArea);

    Vector4 b;
    float cosineBounce;
    BounceDirection(n, random, b, cosineBounce);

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

    const float bounceWeight = (1.0f - g) * cosineBounce;
    return DiffuseReflected(direct, bounceWeight, bounce, hit.primitive->material.colour);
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

    switch (ChooseEvent(material, random.NextUnit())) {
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
            const Vector4 reflected = ReflectedDirection(direction, n);
            Vector3 r;
            if (!TraceRadiance(r, OffsetPoint(p, RAY_OFFSET, n), reflected, depth, 0, scene, lights,
                               random)) {
                reflect = 0.0f;
            }
            colour = ((refract + reflect) + diffuse) * r;
            return true;
        }
        case Refract: {
            const float c = Dot3(n, direction);
            const Refraction glass = RefractionAt(c);
            Vector3 t = {0.0f, 0.0f, 0.0f};
            if (glass.k < 0.0f) {
                refract = 0.0f;  // totally reflected: black, and nothing traced
            } else {
                // Just inside the surface when entering, just outside when leaving.
                if (!TraceRadiance(t, OffsetPoint(p, glass.side * RAY_OFFSET, n),
                                   RefractedDirection(glass, direction, n, c), depth, 0, scene,
                                   lights, random)) {
                    refract = 0.0f;
                }
            }
            colour = ((refract + reflect) + diffuse) * t;
            return true;
        }
    }
    return true;
}
