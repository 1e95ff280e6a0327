#pragma once

// The estimator's work between two packet queries, for all lanes at once:
// written once, as loops over the lanes and in the compiler's vector types,
// and compiled by each instruction set's file into SIMD instructions across
// the lanes. Every lane does exactly what TraceRadiance does at that point of
// its path (transport/estimator_rules.h, sampling/camera.cpp,
// sampling/light_table.cpp): the same operations in the same order, in the
// same precision. Where the estimator branches, every lane works out each
// side and keeps its own, so a coin toss costs no wrongly guessed branch.
//
// Everything here has internal linkage and calls no inline function of
// another header but the static, always inlined cores of
// sampling/scaled_sin_cos.h (and the compiler's built-ins; otherwise the
// headers give types and constants): each file keeps its own copy compiled
// for its own instructions, and no copy made for a processor that may lack
// them can stand in for another file's.

#include <cstdint>
#include <type_traits>

#include "sampling/camera.h"
#include "sampling/scaled_sin_cos.h"
#include "transport/estimator_rules.h"
#include "transport/packet_lane.h"
#include "transport/trace_radiance.h"

namespace {

namespace stage {

// The lens angle's range, 2 pi in single precision (sampling/camera.cpp);
// the estimator's own constants come from transport/estimator_rules.h.
constexpr float LENS_ANGLE_RANGE = 6.2831855f;

// A word as a unit draw, exactly UnitFromWord: the word less 2^31 is a
// signed integer, which every SIMD set converts to double, and adding 2^31
// back is exact.
inline double Unit(uint32_t word) {
    return (static_cast<double>(static_cast<int32_t>(word ^ 0x80000000u)) + 2147483648.0) *
           2.3283064365386963e-10;
}

// The lanes as one SIMD value each: the compiler's vector types, whose
// operators work lane by lane and whose conditional operator picks lane by
// lane (a condition is -1 or 0 in each lane).
template <int LANES>
struct Lanes {
    typedef float F __attribute__((vector_size(sizeof(float) * LANES)));
    typedef int32_t I __attribute__((vector_size(sizeof(int32_t) * LANES)));
};

template <int LANES>
inline typename Lanes<LANES>::F Load(const float* p) {
    typename Lanes<LANES>::F v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
template <int LANES>
inline typename Lanes<LANES>::I ILoad(const int32_t* p) {
    typename Lanes<LANES>::I v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
template <int LANES>
inline void Store(float* p, typename Lanes<LANES>::F v) {
    __builtin_memcpy(p, &v, sizeof v);
}
template <int LANES>
inline void IStore(int32_t* p, typename Lanes<LANES>::I v) {
    __builtin_memcpy(p, &v, sizeof v);
}
template <int LANES>
inline typename Lanes<LANES>::F Splat(float x) {
    typename Lanes<LANES>::F v = {};
    return v + x;
}
template <int LANES>
inline typename Lanes<LANES>::I ISplat(int32_t x) {
    typename Lanes<LANES>::I v = {};
    return v + x;
}
// Each lane's bits as an integer (negative where the sign bit is set).
template <int LANES>
inline typename Lanes<LANES>::I Bits(typename Lanes<LANES>::F v) {
    typename Lanes<LANES>::I bits;
    __builtin_memcpy(&bits, &v, sizeof bits);
    return bits;
}
// The correctly rounded square root of each lane.
template <int LANES>
inline typename Lanes<LANES>::F Sqrt(typename Lanes<LANES>::F v) {
    typename Lanes<LANES>::F root;
    for (int i = 0; i < LANES; ++i) root[i] = __builtin_sqrtf(v[i]);
    return root;
}

// table[entry] in each of sixteen lanes, for the first SHUFFLED_ENTRIES
// entries of a table: the table in two vectors, one two-source permute.
// (With eight lanes the compiler's form of it is slower than loads.)
constexpr int32_t SHUFFLED_ENTRIES = 32;

template <typename T>
inline auto LookUp(const T* table, typename Lanes<16>::I entry) {
    using V =
        std::conditional_t<std::is_same_v<T, float>, typename Lanes<16>::F, typename Lanes<16>::I>;
    V low, high;
    __builtin_memcpy(&low, table, sizeof low);
    __builtin_memcpy(&high, table + 16, sizeof high);
    return __builtin_shuffle(low, high, entry);
}

// The GNU C library's sinf and cosf round their results correctly except
// within 0.061 of a float's last place from a midpoint between two floats
// (tests/transport/bounce_sin_cos_test.cpp checks every float angle a bounce
// can take against the library it runs with). Past this guard, 0.078 of a
// last place (5 x 2^23 of the 2^29 bits a double has below a float's), their
// answer is the correctly rounded one, which the double sine and cosine give.
constexpr uint64_t FLOAT_SIN_COS_GUARD = uint64_t{5} << 23;

// scale x sin(angle) and scale x cos(angle) rounded to float for each lane,
// bit for bit ScaledSinCos (sampling/scaled_sin_cos.h): the table and
// polynomials for every lane side by side, then the C library for the lanes
// wanted whose products lie near a float rounding boundary or outside the
// domain.
template <int LANES>
inline void ScaledSinCosLanes(int32_t count, const double* __restrict angle,
                              const float* __restrict scale, const int32_t* __restrict wanted,
                              float* __restrict scaledSin, float* __restrict scaledCos) {
    using namespace scaled_sin_cos_detail;
    int32_t sure[LANES];
    for (int i = 0; i < count; ++i) {
        const double a = angle[i];
        double sine, cosine;
        SinCosInDomain(a, sine, cosine);
        const double sinProduct = scale[i] * sine;
        const double cosProduct = scale[i] * cosine;
        scaledSin[i] = static_cast<float>(sinProduct);
        scaledCos[i] = static_cast<float>(cosProduct);
        sure[i] = (wanted[i] == 0) |
                  ((SCALED_SIN_COS_FAST & InDomain(a)) & RoundsSurelyWithin(sinProduct, GUARD) &
                   RoundsSurelyWithin(cosProduct, GUARD));
    }
    // About one lane in 2^14 (and every lane without the GNU C library); the
    // lanes are asked all at once whether any is.
    int32_t allSure = 1;
    for (int i = 0; i < count; ++i) allSure &= sure[i];
    if (allSure) return;
    for (int i = 0; i < count; ++i) {
        if (sure[i]) continue;
        scaledSin[i] = static_cast<float>(scale[i] * __builtin_sin(angle[i]));
        scaledCos[i] = static_cast<float>(scale[i] * __builtin_cos(angle[i]));
    }
}

// sinf(angle) and cosf(angle) for each lane, bit for bit the C library's:
// the double sine and cosine rounded to float where that is sure to be the
// C library's answer (FLOAT_SIN_COS_GUARD), the C library itself for the
// lanes wanted elsewhere (about one in six) and without the GNU C library.
template <int LANES>
inline void FloatSinCosLanes(const float* __restrict angle, const int32_t* __restrict wanted,
                             float* __restrict sine, float* __restrict cosine) {
    using namespace scaled_sin_cos_detail;
    int32_t sure[LANES];
    for (int i = 0; i < LANES; ++i) {
        const double a = angle[i];
        double s, c;
        SinCosInDomain(a, s, c);
        sine[i] = static_cast<float>(s);
        cosine[i] = static_cast<float>(c);
        sure[i] = (wanted[i] == 0) | ((SCALED_SIN_COS_FAST & InDomain(a)) &
                                      RoundsSurelyWithin(s, FLOAT_SIN_COS_GUARD) &
                                      RoundsSurelyWithin(c, FLOAT_SIN_COS_GUARD));
    }
    // Which lanes those are is a matter of chance, so they are listed
    // without a branch first.
    int32_t unsure[LANES];
    int32_t count = 0;
    for (int i = 0; i < LANES; ++i) {
        unsure[count] = i;
        count += sure[i] == 0;
    }
    for (int k = 0; k < count; ++k) {
        const int i = unsure[k];
        sine[i] = __builtin_sinf(angle[i]);
        cosine[i] = __builtin_cosf(angle[i]);
    }
}

}  // namespace stage

// The camera rays of the samples in starts, side by side: Camera::GenerateRay
// for each pixel from its two words. Only the lanes starting are worked out,
// W at a time (the list is padded to a multiple of W).
template <int LANES, int W>
void StartLanesKernel(const Camera& camera, float pixelStep, LaneStarts& __restrict starts) {
    using namespace stage;
    const int32_t count = (starts.count + W - 1) / W * W;
    double angle[LANES];
    float radius[LANES], alongUp[LANES], alongRight[LANES];
    int32_t wanted[LANES];
    for (int k = 0; k < count; ++k) {
        const float a = static_cast<float>(Unit(starts.word[0][k]));
        const double b = Unit(starts.word[1][k]);
        radius[k] = static_cast<float>(__builtin_sqrt(static_cast<double>(a)) *
                                       static_cast<double>(camera.lensRadius));
        angle[k] = b * static_cast<double>(LENS_ANGLE_RANGE);
        wanted[k] = 1;
    }
    ScaledSinCosLanes<LANES>(count, angle, radius, wanted, alongUp, alongRight);
    const Vector3 e = camera.eye, r = camera.right, u = camera.up, f = camera.forward;
    for (int k = 0; k < count; ++k) {
        // The lens point: uniform over the disk, in the plane of right and up.
        const float offsetX = alongRight[k] * r.x + alongUp[k] * u.x;
        const float offsetY = alongRight[k] * r.y + alongUp[k] * u.y;
        const float offsetZ = alongRight[k] * r.z + alongUp[k] * u.z;
        // The film point seen from the lens centre.
        const float pixelU = (static_cast<float>(starts.x[k]) + 0.5f) * pixelStep;
        const float pixelV = (static_cast<float>(starts.y[k]) + 0.5f) * pixelStep;
        const float acrossFilm = (pixelU - 0.5f) * camera.filmWidth;
        const float downFilm = (pixelV - 0.5f) * camera.filmHeight;
        float filmX = (camera.imageDistance * f.x + acrossFilm * r.x) - downFilm * u.x;
        float filmY = (camera.imageDistance * f.y + acrossFilm * r.y) - downFilm * u.y;
        float filmZ = (camera.imageDistance * f.z + acrossFilm * r.z) - downFilm * u.z;
        const float filmSquared = filmX * filmX + filmY * filmY + filmZ * filmZ;
        const bool filmLong = filmSquared > SMALLEST_NORMAL;
        const float filmScale = 1.0f / __builtin_sqrtf(filmSquared);
        filmX = filmLong ? filmX * filmScale : 0.0f;
        filmY = filmLong ? filmY * filmScale : 0.0f;
        filmZ = filmLong ? filmZ * filmScale : 0.0f;
        // Where that line meets the plane of focus.
        const float t = camera.focusDistance / (filmX * f.x + filmY * f.y + filmZ * f.z);
        const float toX = t * filmX - offsetX;
        const float toY = t * filmY - offsetY;
        const float toZ = t * filmZ - offsetZ;
        const float toSquared = toX * toX + toY * toY + toZ * toZ;
        const bool toLong = toSquared > SMALLEST_NORMAL;
        const float toScale = 1.0f / __builtin_sqrtf(toSquared);
        starts.origin[0][k] = e.x + offsetX;
        starts.origin[1][k] = e.y + offsetY;
        starts.origin[2][k] = e.z + offsetZ;
        starts.direction[0][k] = toLong ? toX * toScale : 0.0f;
        starts.direction[1][k] = toLong ? toY * toScale : 0.0f;
        starts.direction[2][k] = toLong ? toZ * toScale : 0.0f;
    }
}

// Every lane on with its query's answer in hits and its next words:
// a shadow lane takes its direct light and goes on to its bounce; a path
// lane chooses its event and follows it (a new ray, a shadow ray first, or
// the end of its path). Idle lanes are left as they are.
template <int LANES, int W>
void AdvanceLanesKernel(const StageScene& __restrict scene, const LaneHits& __restrict hits,
                        const LaneWords& __restrict words, LaneState& __restrict lanes,
                        LaneRays& __restrict rays, LaneOutcome& __restrict out) {
    using namespace stage;
    // What each lane met, looked up by item: sixteen lanes at once from
    // registers holding the table where it fits in two vectors, else one
    // lane at a time.
    int32_t isSphere[LANES];
    float normal[3][LANES], colour[3][LANES], itemReflect[LANES], itemRefract[LANES],
        itemDiffuse[LANES], itemEmit[LANES];
    bool looked = false;
    if constexpr (W == 16) {
        looked = scene.entries <= SHUFFLED_ENTRIES;
        if (looked) {
            for (int base = 0; base < LANES; base += W) {
                // Entry 0 is nothing met.
                const typename Lanes<W>::I entry = ILoad<W>(hits.item + base) + 1;
                IStore<W>(isSphere + base, LookUp(scene.isSphere, entry));
                for (int axis = 0; axis < 3; ++axis) {
                    Store<W>(normal[axis] + base, LookUp(scene.normal[axis], entry));
                    Store<W>(colour[axis] + base, LookUp(scene.colour[axis], entry));
                }
                Store<W>(itemReflect + base, LookUp(scene.reflect, entry));
                Store<W>(itemRefract + base, LookUp(scene.refract, entry));
                Store<W>(itemDiffuse + base, LookUp(scene.diffuse, entry));
                Store<W>(itemEmit + base, LookUp(scene.emit, entry));
            }
        }
    }
    if (!looked) {
        for (int i = 0; i < LANES; ++i) {
            const int32_t item = hits.item[i] + 1;
            isSphere[i] = scene.isSphere[item];
            for (int axis = 0; axis < 3; ++axis) {
                normal[axis][i] = scene.normal[axis][item];
                colour[axis][i] = scene.colour[axis][item];
            }
            itemReflect[i] = scene.reflect[item];
            itemRefract[i] = scene.refract[item];
            itemDiffuse[i] = scene.diffuse[item];
            itemEmit[i] = scene.emit[item];
        }
    }

    // The event by its draw, and the point on the lamp by the next three,
    // both in double precision. Each condition picks a double, so that no
    // double comparison has to meet a float one in the same loop.
    // The event and the lamp's triangle come out as floats, which double
    // lanes convert to in every SIMD set.
    float events[LANES], lamps[LANES];
    float lampPoint[3][LANES];
    double vertexA[2][3], vertexC[2][3];
    float vertexB[2][3];
    for (int t = 0; t < 2; ++t) {
        for (int axis = 0; axis < 3; ++axis) {
            vertexA[t][axis] = scene.lightVertex[t][0][axis];
            vertexB[t][axis] = scene.lightVertex[t][1][axis];
            vertexC[t][axis] = scene.lightVertex[t][2][axis];
        }
    }
    for (int i = 0; i < LANES; ++i) {
        const float reflect = itemReflect[i], refract = itemRefract[i];
        const float partial = (itemEmit[i] + refract) + reflect;
        const double chosen =
            Unit(words.word[0][i]) * static_cast<double>(partial + itemDiffuse[i]);
        const double event = chosen < static_cast<double>(reflect)
                                 ? Reflect
                                 : (chosen < static_cast<double>(refract + reflect)
                                        ? Refract
                                        : (chosen < static_cast<double>(partial) ? Emit : Diffuse));
        events[i] = static_cast<float>(event);

        // By area: the first triangle when the scaled draw lies below its area.
        const double areaDraw = Unit(words.word[1][i]) * static_cast<double>(scene.totalArea);
        const bool second = !(areaDraw < static_cast<double>(scene.firstArea));
        lamps[i] = static_cast<float>(second ? 1.0 : 0.0);
        // Barycentric weights, folded back into the triangle beyond its
        // diagonal; f is a float, e and g doubles.
        const float f0 = static_cast<float>(Unit(words.word[2][i]));
        const double e0 = Unit(words.word[3][i]);
        const bool fold = f0 + e0 > 1.0;
        const float f =
            static_cast<float>(fold ? static_cast<double>(1.0f - f0) : static_cast<double>(f0));
        const double e = fold ? 1.0 - e0 : e0;
        const double g = 1.0 - f - e;
        for (int axis = 0; axis < 3; ++axis) {
            const double A = second ? vertexA[1][axis] : vertexA[0][axis];
            const float B = static_cast<float>(second ? static_cast<double>(vertexB[1][axis])
                                                      : static_cast<double>(vertexB[0][axis]));
            const double C = second ? vertexC[1][axis] : vertexC[0][axis];
            const float fB = f * B;
            lampPoint[axis][i] = static_cast<float>(g * A + fB + e * C);
        }
    }

    // The bounce of a diffuse event, for the lanes that make one: theta's
    // float sine and cosine and phi's scaled ones, side by side.
    int32_t bouncing[LANES];
    float theta[LANES], sinTheta[LANES], cosTheta[LANES], alongX[LANES], alongY[LANES];
    for (int i = 0; i < LANES; ++i) {
        bouncing[i] = (lanes.phase[i] == LANE_PATH) & (hits.item[i] >= 0) &
                      (lanes.depth[i] + 1 < DEPTH_LIMIT) &
                      (events[i] == static_cast<float>(Diffuse));
        theta[i] = static_cast<float>(Unit(words.word[4][i]) * THETA_RANGE);
    }
    FloatSinCosLanes<LANES>(theta, bouncing, sinTheta, cosTheta);
    double phi[LANES];
    for (int i = 0; i < LANES; ++i)
        phi[i] = Unit(words.word[5][i]) * static_cast<double>(PHI_RANGE);
    ScaledSinCosLanes<LANES>(LANES, phi, sinTheta, bouncing, alongY, alongX);

    float lightNormal[2][3];
    for (int t = 0; t < 2; ++t)
        for (int axis = 0; axis < 3; ++axis) lightNormal[t][axis] = scene.lightNormal[t][axis];
    // The lanes W at a time, W being the widest vector the instructions
    // have for floats.
    for (int base = 0; base < LANES; base += W) {
        using F = typename Lanes<W>::F;
        using I = typename Lanes<W>::I;
        const F zero = Splat<W>(0.0f), one = Splat<W>(1.0f);
        const I no = ISplat<W>(0);

        const I phase = ILoad<W>(lanes.phase + base);
        const I missed = ILoad<W>(hits.item + base) < 0;
        const F px = Load<W>(hits.pointX + base), py = Load<W>(hits.pointY + base),
                pz = Load<W>(hits.pointZ + base);
        // A triangle's normal from the table, a sphere's with the hit.
        const I sphere = ILoad<W>(isSphere + base) != 0;
        const F nx = sphere ? Load<W>(hits.normalX + base) : Load<W>(normal[0] + base);
        const F ny = sphere ? Load<W>(hits.normalY + base) : Load<W>(normal[1] + base);
        const F nz = sphere ? Load<W>(hits.normalZ + base) : Load<W>(normal[2] + base);
        const F dx = Load<W>(rays.directionX + base), dy = Load<W>(rays.directionY + base),
                dz = Load<W>(rays.directionZ + base);
        const F colourR = Load<W>(colour[0] + base), colourG = Load<W>(colour[1] + base),
                colourB = Load<W>(colour[2] + base);
        const F reflect = Load<W>(itemReflect + base), refract = Load<W>(itemRefract + base),
                diffuse = Load<W>(itemDiffuse + base), emit = Load<W>(itemEmit + base);
        const I depth = ILoad<W>(lanes.depth + base);
        const I flags = ILoad<W>(lanes.flags + base);
        // The state of a lane waiting on a shadow ray.
        const F waitingDirectWeight = Load<W>(lanes.directWeight + base);
        const F waitingBounceWeight = Load<W>(lanes.bounceWeight + base);
        const F waitingScale = Load<W>(lanes.scale + base);

        // A shadow lane: the light counts when the first thing met is a light.
        const I lit = emit == 1.0f;
        const F shadowDirectR = lit ? waitingDirectWeight * colourR : zero;
        const F shadowDirectG = lit ? waitingDirectWeight * colourG : zero;
        const F shadowDirectB = lit ? waitingDirectWeight * colourB : zero;

        // A path lane: one event in proportion to the weights.
        const I atLimit = depth >= DEPTH_LIMIT;
        const F event = Load<W>(events + base);
        const I isReflect = event == static_cast<float>(Reflect);
        const I isRefract = event == static_cast<float>(Refract);
        const I isEmit = event == static_cast<float>(Emit);
        const I isDiffuse = event == static_cast<float>(Diffuse);
        const F weights = (refract + reflect) + diffuse;

        // Reflect: the mirror direction, not renormalised, from just off the
        // side the normal points to.
        const F c = nx * dx + ny * dy + nz * dz;
        const F twiceC = 2.0f * c;
        const F reflectedX = dx - twiceC * nx;
        const F reflectedY = dy - twiceC * ny;
        const F reflectedZ = dz - twiceC * nz;

        // Refract: the glass's answer; a leaving ray below c = 1/3 is totally
        // reflected, black with the refraction's weight dropped.
        const I entering = c < 0.0f;
        const F eta = entering ? Splat<W>(INDEX_ENTERING) : Splat<W>(INDEX_LEAVING);
        const F k = entering ? 1.0f - INDEX_ENTERING_SQUARED * ((1.0f + c) * (1.0f + c))
                             : 1.0f - INDEX_LEAVING_SQUARED * ((1.0f - c) * (1.0f - c));
        const F side = entering ? Splat<W>(-1.0f) : one;
        const I totallyReflected = k < 0.0f;
        const F a = side * Sqrt<W>(k) - eta * c;
        const F tx = eta * dx + a * nx;
        const F ty = eta * dy + a * ny;
        const F tz = eta * dz + a * nz;
        const F tSquared = tx * tx + ty * ty + tz * tz;
        const I tLong = tSquared > SMALLEST_NORMAL;
        const F tScale = 1.0f / Sqrt<W>(tSquared);
        const F refractedX = tLong ? tx * tScale : zero;
        const F refractedY = tLong ? ty * tScale : zero;
        const F refractedZ = tLong ? tz * tScale : zero;
        const F sideOffset = side * RAY_OFFSET;

        // Diffuse: the direction to the point on the lamp,
        const I second = Load<W>(lamps + base) != 0.0f;
        const F vx = Load<W>(lampPoint[0] + base) - px;
        const F vy = Load<W>(lampPoint[1] + base) - py;
        const F vz = Load<W>(lampPoint[2] + base) - pz;
        const F distanceSquared = vx * vx + vy * vy + vz * vz;
        // (the 4-component length of a direction: w adds 0 x 0)
        const F vLengthSquared = distanceSquared + 0.0f * 0.0f;
        const I vLong = vLengthSquared > SMALLEST_NORMAL;
        const F vScale = 1.0f / Sqrt<W>(vLengthSquared);
        const F lx = vLong ? vx * vScale : zero;
        const F ly = vLong ? vy * vScale : zero;
        const F lz = vLong ? vz * vScale : zero;
        const F lightX = second ? Splat<W>(lightNormal[1][0]) : Splat<W>(lightNormal[0][0]);
        const F lightY = second ? Splat<W>(lightNormal[1][1]) : Splat<W>(lightNormal[0][1]);
        const F lightZ = second ? Splat<W>(lightNormal[1][2]) : Splat<W>(lightNormal[0][2]);
        const F lightDot = lx * lightX + ly * lightY + lz * lightZ;
        F g = -lightDot / distanceSquared * scene.totalArea * LIGHT_FACTOR_SCALE;
        g = ~(g >= 0.0f) ? zero : (g > 1.0f ? one : g);
        const F facing = nx * lx + ny * ly + nz * lz;
        const F directWeight = (facing > 0.0f ? facing : zero) * g;
        // Anything but +0, -0 and NaN included.
        const I needsShadow = (directWeight != 0.0f) | (Bits<W>(directWeight) < 0);

        // and the bounce, into the normal's hemisphere by negating all of b.
        F bx = Load<W>(alongX + base), by = Load<W>(alongY + base), bz = Load<W>(cosTheta + base);
        F cosineBounce = nx * bx + ny * by + nz * bz;
        const I flip = cosineBounce < 0.0f;
        bx = flip ? -bx : bx;
        by = flip ? -by : by;
        bz = flip ? -bz : bz;
        cosineBounce = flip ? -cosineBounce : cosineBounce;
        const F bounceWeight = (1.0f - g) * cosineBounce;
        const F bounceOriginX = px + RAY_OFFSET * bx;
        const F bounceOriginY = py + RAY_OFFSET * by;
        const F bounceOriginZ = pz + RAY_OFFSET * bz;

        // Which of those each lane follows.
        const I isPath = phase == static_cast<int32_t>(LANE_PATH);
        const I isShadow = phase == static_cast<int32_t>(LANE_SHADOW);
        const I hitSurface = isPath & ~atLimit & ~missed;
        const I diffuseEnds = hitSurface & isDiffuse & (depth + 1 >= DEPTH_LIMIT);
        const I lights = hitSurface & isDiffuse & ~diffuseEnds;
        const I waits = lights & needsShadow;
        const I bounces = isShadow | (lights & ~needsShadow);
        const I mirrors = hitSurface & isReflect;
        const I refracts = hitSurface & isRefract & ~totallyReflected;
        const I trappedInGlass = hitSurface & isRefract & totallyReflected;
        const I emits = hitSurface & isEmit;
        const I ended = (isPath & (atLimit | missed)) | emits | diffuseEnds | trappedInGlass;

        IStore<W>(out.used + base,
                  hitSurface ? (lights ? ISplat<W>(MAX_ROUND_WORDS) : ISplat<W>(1)) : no);
        IStore<W>(out.ended + base, ended ? ISplat<W>(1) : no);

        // The colour of a path's last call.
        const I noEmission = (flags & NO_EMISSION) != 0;
        const F endScale =
            diffuseEnds ? weights : (trappedInGlass ? (0.0f + reflect) + diffuse : zero);
        F lastR = endScale * 0.0f, lastG = endScale * 0.0f, lastB = endScale * 0.0f;
        lastR = emits ? emit * (noEmission ? zero : colourR) : lastR;
        lastG = emits ? emit * (noEmission ? zero : colourG) : lastG;
        lastB = emits ? emit * (noEmission ? zero : colourB) : lastB;
        const I seesBackground = isPath & missed & ~atLimit;
        lastR = seesBackground ? Splat<W>(scene.background[0]) : lastR;
        lastG = seesBackground ? Splat<W>(scene.background[1]) : lastG;
        lastB = seesBackground ? Splat<W>(scene.background[2]) : lastB;
        lastR = isPath & atLimit ? zero : lastR;
        lastG = isPath & atLimit ? zero : lastG;
        lastB = isPath & atLimit ? zero : lastB;
        Store<W>(out.last[0] + base, lastR);
        Store<W>(out.last[1] + base, lastG);
        Store<W>(out.last[2] + base, lastB);

        // The step for the way back: a diffuse surface once its bounce is
        // traced; a mirror or the glass when its weights change the colour.
        const I scales = (mirrors | refracts) & (weights != 1.0f);
        IStore<W>(out.step + base, bounces
                                       ? ISplat<W>(STEP_DIFFUSE)
                                       : (scales ? ISplat<W>(STEP_SCALE) : ISplat<W>(STEP_NONE)));
        Store<W>(out.stepScale + base, isShadow ? waitingScale : weights);
        Store<W>(out.stepDirect[0] + base, isShadow ? shadowDirectR : zero);
        Store<W>(out.stepDirect[1] + base, isShadow ? shadowDirectG : zero);
        Store<W>(out.stepDirect[2] + base, isShadow ? shadowDirectB : zero);
        Store<W>(out.stepBounceWeight + base, isShadow ? waitingBounceWeight : bounceWeight);
        const F surfaceColour[3] = {colourR, colourG, colourB};
        const F bounceOrigin[3] = {bounceOriginX, bounceOriginY, bounceOriginZ};
        const F bounceDirection[3] = {bx, by, bz};
        F pendingOrigin[3], pendingDirection[3];
        for (int axis = 0; axis < 3; ++axis) {
            const F waitingSurface = Load<W>(lanes.surface[axis] + base);
            const F waitingOrigin = Load<W>(lanes.bounceOrigin[axis] + base);
            const F waitingDirection = Load<W>(lanes.bounceDirection[axis] + base);
            Store<W>(out.stepSurface[axis] + base, isShadow ? waitingSurface : surfaceColour[axis]);
            // A surface waiting for its shadow ray keeps what follows it.
            Store<W>(lanes.surface[axis] + base, waits ? surfaceColour[axis] : waitingSurface);
            Store<W>(lanes.bounceOrigin[axis] + base, waits ? bounceOrigin[axis] : waitingOrigin);
            Store<W>(lanes.bounceDirection[axis] + base,
                     waits ? bounceDirection[axis] : waitingDirection);
            pendingOrigin[axis] = isShadow ? waitingOrigin : bounceOrigin[axis];
            pendingDirection[axis] = isShadow ? waitingDirection : bounceDirection[axis];
        }
        Store<W>(lanes.directWeight + base, waits ? directWeight : waitingDirectWeight);
        Store<W>(lanes.bounceWeight + base, waits ? bounceWeight : waitingBounceWeight);
        Store<W>(lanes.scale + base, waits ? weights : waitingScale);

        // The next ray: the shadow ray, the bounce (one step deeper, emission
        // off), the mirror's or the glass's (same depth, flags 0).
        const F nOffset = refracts ? sideOffset : Splat<W>(RAY_OFFSET);
        const F p[3] = {px, py, pz}, n[3] = {nx, ny, nz}, l[3] = {lx, ly, lz}, d[3] = {dx, dy, dz};
        const F refracted[3] = {refractedX, refractedY, refractedZ};
        const F reflected[3] = {reflectedX, reflectedY, reflectedZ};
        float* const origins[3] = {rays.originX, rays.originY, rays.originZ};
        float* const directions[3] = {rays.directionX, rays.directionY, rays.directionZ};
        const I moves = waits | bounces | mirrors | refracts;
        for (int axis = 0; axis < 3; ++axis) {
            F origin = p[axis] + nOffset * n[axis];
            F next = refracts ? refracted[axis] : reflected[axis];
            origin =
                waits ? p[axis] + RAY_OFFSET * l[axis] : (bounces ? pendingOrigin[axis] : origin);
            next = waits ? l[axis] : (bounces ? pendingDirection[axis] : next);
            Store<W>(origins[axis] + base, moves ? origin : Load<W>(origins[axis] + base));
            Store<W>(directions[axis] + base, moves ? next : d[axis]);
        }
        IStore<W>(lanes.depth + base, bounces ? depth + 1 : depth);
        IStore<W>(lanes.flags + base,
                  bounces ? ISplat<W>(NO_EMISSION) : ((mirrors | refracts) ? no : flags));
        IStore<W>(lanes.phase + base, ended ? ISplat<W>(LANE_IDLE)
                                            : (waits ? ISplat<W>(LANE_SHADOW)
                                                     : (moves ? ISplat<W>(LANE_PATH) : phase)));
    }
}

// The stages on a pool of either size, PACKET lanes a packet: each size is
// its own build of the kernel.
template <int PACKET, int W>
void AdvancePoolKernel(int32_t laneCount, const StageScene& scene, const LaneHits& hits,
                       const LaneWords& words, LaneState& lanes, LaneRays& rays, LaneOutcome& out) {
    if (laneCount == POOL_LARGE * PACKET) {
        AdvanceLanesKernel<POOL_LARGE * PACKET, W>(scene, hits, words, lanes, rays, out);
    } else {
        AdvanceLanesKernel<POOL_SMALL * PACKET, W>(scene, hits, words, lanes, rays, out);
    }
}

}  // namespace
