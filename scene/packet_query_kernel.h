#pragma once

// The body of the packet query, written once over a lane type V and compiled
// by each instruction set's file with its own V. Everything here has internal
// linkage, so each file keeps its own copy compiled for its own instructions.
//
// V gives WIDTH lanes of floats (F), a lane mask (M) and lanes of 32-bit
// integers (I), with Load, Store, Set, Add, Sub, Mul, Div, Sqrt, Neg (the sign
// flipped, as unary minus does), Abs, the ordered comparisons Lt, Le, Ge, Gt
// (false for NaN, as the scalar comparisons are), And, AndNot (a and not b),
// Any, All, Select (mask ? a : b), and ISet, ISelect, IStore for the
// integers.
//
// Each lane repeats the reference tests' arithmetic in their order:
// SphereDistance's and IntersectTriangle's products and sums exactly as they
// are written there, so every rounding is the same.

#include "scene/packet_rays.h"

namespace {

template <typename V>
struct LaneRay {
    typename V::F ox, oy, oz, dx, dy, dz;
};

template <typename V>
struct LaneVector {
    typename V::F x, y, z;
};

// o + t d, as a hit record's point is formed.
template <typename V>
inline LaneVector<V> PointAlong(const LaneRay<V>& r, typename V::F t) {
    return {V::Add(r.ox, V::Mul(t, r.dx)), V::Add(r.oy, V::Mul(t, r.dy)),
            V::Add(r.oz, V::Mul(t, r.dz))};
}

// The sphere's normal at o + t d: from the centre through the point, scaled
// by 1 / sqrt of its squared length, the zero vector where that is not above
// the smallest normal float.
template <typename V>
inline LaneVector<V> SphereNormalAt(const PacketPrimitive& s, const LaneRay<V>& r,
                                    typename V::F t) {
    using F = typename V::F;
    const LaneVector<V> p = PointAlong<V>(r, t);
    const F x = V::Sub(p.x, V::Set(s.centre[0]));
    const F y = V::Sub(p.y, V::Set(s.centre[1]));
    const F z = V::Sub(p.z, V::Set(s.centre[2]));
    const F lengthSquared = V::Add(V::Add(V::Mul(x, x), V::Mul(y, y)), V::Mul(z, z));
    const typename V::M normal = V::Gt(lengthSquared, V::Set(1.1754944e-38f));
    const F scale = V::Div(V::Set(1.0f), V::Sqrt(lengthSquared));
    const F zero = V::Set(0.0f);
    return {V::Select(normal, V::Mul(x, scale), zero), V::Select(normal, V::Mul(y, scale), zero),
            V::Select(normal, V::Mul(z, scale), zero)};
}

// The sphere's distance along each ray, or a value failing t >= 0 for a miss.
template <typename V>
inline typename V::M SphereAccepts(const PacketPrimitive& s, const LaneRay<V>& r,
                                   typename V::F best, typename V::F& t) {
    using F = typename V::F;
    const F tox = V::Sub(r.ox, V::Set(s.centre[0]));
    const F toy = V::Sub(r.oy, V::Set(s.centre[1]));
    const F toz = V::Sub(r.oz, V::Set(s.centre[2]));
    const F b = V::Add(V::Add(V::Mul(tox, r.dx), V::Mul(toy, r.dy)), V::Mul(toz, r.dz));
    const F toSquared = V::Add(V::Add(V::Mul(tox, tox), V::Mul(toy, toy)), V::Mul(toz, toz));
    const F disc = V::Add(V::Sub(V::Mul(b, b), toSquared), V::Set(s.radiusSquared));
    const F root = V::Sqrt(disc);
    const F tNear = V::Sub(V::Neg(b), root);
    const F tFar = V::Sub(root, b);
    // The near root when it is ahead, else the far one (from inside); a far
    // root behind the origin fails the acceptance below as the miss would.
    t = V::Select(V::Ge(tNear, V::Set(0.0f)), tNear, tFar);
    const typename V::M ahead = V::And(V::Ge(t, V::Set(0.0f)), V::Lt(t, best));
    return V::AndNot(ahead, V::Lt(disc, V::Set(0.0f)));
}

// n . c over the normal components that are not zero (bit k of ZEROS set
// for a zero n_k), added in the full sum's order. For finite c the terms left
// out are zeros, and a zero added leaves a sum as it is: the result is bit for
// bit the full sum's wherever that is not zero, and a zero where it is.
template <typename V, int ZEROS>
inline typename V::F SparseDot(typename V::F nx, typename V::F ny, typename V::F nz,
                               typename V::F cx, typename V::F cy, typename V::F cz) {
    if constexpr (ZEROS == 0) {
        return V::Add(V::Add(V::Mul(nx, cx), V::Mul(ny, cy)), V::Mul(nz, cz));
    } else if constexpr (ZEROS == 1) {
        return V::Add(V::Mul(ny, cy), V::Mul(nz, cz));
    } else if constexpr (ZEROS == 2) {
        return V::Add(V::Mul(nx, cx), V::Mul(nz, cz));
    } else if constexpr (ZEROS == 4) {
        return V::Add(V::Mul(nx, cx), V::Mul(ny, cy));
    } else if constexpr (ZEROS == 6) {
        return V::Mul(nx, cx);
    } else if constexpr (ZEROS == 5) {
        return V::Mul(ny, cy);
    } else {
        static_assert(ZEROS == 3);
        return V::Mul(nz, cz);
    }
}

// The one-sided triangle test; the edge tests run only when some lane has a
// candidate nearer than its best. With ZEROS (the normal's zero components)
// the test leaves out what they multiply: the facing test and the edges'
// sides compare the same values with the same bounds, so a ray is accepted
// exactly when the full test accepts it, provided every ray is tame (finite
// and in range, so no product left out could have been infinite or NaN).
// The distance is the full division either way. The cross-product
// components and hit-point coordinates nothing reads are never worked out.
template <typename V, int ZEROS>
inline typename V::M TriangleAccepts(const PacketPrimitive& tri, const LaneRay<V>& r,
                                     typename V::F best, typename V::F& t) {
    using F = typename V::F;
    using M = typename V::M;
    const F nx = V::Set(tri.normal[0]), ny = V::Set(tri.normal[1]), nz = V::Set(tri.normal[2]);
    const F denom = SparseDot<V, ZEROS>(nx, ny, nz, r.dx, r.dy, r.dz);
    const M facing = V::Lt(denom, V::Set(-0.00001f));
    if (!V::Any(facing)) return facing;
    const F px = V::Sub(V::Set(tri.vertex0[0]), r.ox);
    const F py = V::Sub(V::Set(tri.vertex0[1]), r.oy);
    const F pz = V::Sub(V::Set(tri.vertex0[2]), r.oz);
    t = V::Div(V::Add(V::Add(V::Mul(px, nx), V::Mul(py, ny)), V::Mul(pz, nz)), denom);
    M accepted = V::And(facing, V::And(V::Ge(t, V::Set(0.0f)), V::Lt(t, best)));
    if (!V::Any(accepted)) return accepted;
    const F hx = V::Add(r.ox, V::Mul(t, r.dx));
    const F hy = V::Add(r.oy, V::Mul(t, r.dy));
    const F hz = V::Add(r.oz, V::Mul(t, r.dz));
    for (int e = 0; e < 3; ++e) {
        const F ax = V::Set(tri.along[e][0]), ay = V::Set(tri.along[e][1]),
                az = V::Set(tri.along[e][2]);
        const F bx = V::Sub(hx, V::Set(tri.from[e][0]));
        const F by = V::Sub(hy, V::Set(tri.from[e][1]));
        const F bz = V::Sub(hz, V::Set(tri.from[e][2]));
        const F cx = V::Sub(V::Mul(ay, bz), V::Mul(az, by));
        const F cy = V::Sub(V::Mul(az, bx), V::Mul(ax, bz));
        const F cz = V::Sub(V::Mul(ax, by), V::Mul(ay, bx));
        const F side = SparseDot<V, ZEROS>(nx, ny, nz, cx, cy, cz);
        accepted = V::AndNot(accepted, V::Gt(side, V::Set(0.0f)));
    }
    return accepted;
}

// The triangle test for the normal's zero components, where the rays allow.
template <typename V>
inline typename V::M TriangleAcceptsFor(const PacketPrimitive& tri, int32_t zeros,
                                        const LaneRay<V>& r, typename V::F best, typename V::F& t) {
    switch (zeros) {
        case 1:
            return TriangleAccepts<V, 1>(tri, r, best, t);
        case 2:
            return TriangleAccepts<V, 2>(tri, r, best, t);
        case 3:
            return TriangleAccepts<V, 3>(tri, r, best, t);
        case 4:
            return TriangleAccepts<V, 4>(tri, r, best, t);
        case 5:
            return TriangleAccepts<V, 5>(tri, r, best, t);
        case 6:
            return TriangleAccepts<V, 6>(tri, r, best, t);
        default:
            return TriangleAccepts<V, 0>(tri, r, best, t);
    }
}

// LANES rays, V::WIDTH at a time, each against every item in order; a later
// item must be strictly nearer to replace the best.
template <typename V, int LANES>
inline void NearestKernel(const PacketPrimitive* items, int32_t count, float farDistance,
                          const RayPacket& rays, PacketHits& hits) {
    using F = typename V::F;
    for (int base = 0; base < LANES; base += V::WIDTH) {
        const LaneRay<V> r = {V::Load(rays.originX + base),    V::Load(rays.originY + base),
                              V::Load(rays.originZ + base),    V::Load(rays.directionX + base),
                              V::Load(rays.directionY + base), V::Load(rays.directionZ + base)};
        // Every lane's origin and direction finite and within TAME_LIMIT:
        // then no edge product overflows.
        const F limit = V::Set(TAME_LIMIT);
        typename V::M inRange =
            V::And(V::And(V::Le(V::Abs(r.ox), limit), V::Le(V::Abs(r.oy), limit)),
                   V::And(V::Le(V::Abs(r.oz), limit), V::Le(V::Abs(r.dx), limit)));
        inRange = V::And(inRange, V::And(V::Le(V::Abs(r.dy), limit), V::Le(V::Abs(r.dz), limit)));
        const bool tame = farDistance <= TAME_FAR && V::All(inRange);
        // Which signs the lanes' directions have on each axis: bit 2k for
        // some d_k < 0, bit 2k + 1 for some d_k > 0.
        const F zero = V::Set(0.0f);
        const int32_t signs = V::Any(V::Lt(r.dx, zero)) | V::Any(V::Gt(r.dx, zero)) << 1 |
                              V::Any(V::Lt(r.dy, zero)) << 2 | V::Any(V::Gt(r.dy, zero)) << 3 |
                              V::Any(V::Lt(r.dz, zero)) << 4 | V::Any(V::Gt(r.dz, zero)) << 5;
        F best = V::Set(farDistance);
        typename V::I winner = V::ISet(-1);
        // A sphere's normal is taken where it is met, all lanes at once; a
        // later item that replaces the hit leaves it unread.
        LaneVector<V> normal = {V::Set(0.0f), V::Set(0.0f), V::Set(0.0f)};
        for (int32_t i = 0; i < count; ++i) {
            F t = best;
            if (items[i].isSphere) {
                const typename V::M accepted = SphereAccepts<V>(items[i], r, best, t);
                if (V::Any(accepted)) {
                    const LaneVector<V> n = SphereNormalAt<V>(items[i], r, t);
                    normal = {V::Select(accepted, n.x, normal.x),
                              V::Select(accepted, n.y, normal.y),
                              V::Select(accepted, n.z, normal.z)};
                }
                best = V::Select(accepted, t, best);
                winner = V::ISelect(accepted, V::ISet(i), winner);
            } else if (signs & items[i].facingSigns) {
                const typename V::M accepted =
                    TriangleAcceptsFor<V>(items[i], tame ? items[i].zeroAxes : 0, r, best, t);
                best = V::Select(accepted, t, best);
                winner = V::ISelect(accepted, V::ISet(i), winner);
            }
        }
        V::Store(hits.distance + base, best);
        V::IStore(hits.item + base, winner);
        const LaneVector<V> point = PointAlong<V>(r, best);
        V::Store(hits.pointX + base, point.x);
        V::Store(hits.pointY + base, point.y);
        V::Store(hits.pointZ + base, point.z);
        V::Store(hits.normalX + base, normal.x);
        V::Store(hits.normalY + base, normal.y);
        V::Store(hits.normalZ + base, normal.z);
    }
}

}  // namespace
