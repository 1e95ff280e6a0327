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

// The edge tests of a triangle square to axis K, for tame rays. The normal's
// other two components are zero, so in the full test they turn the other
// two components of each edge's cross product, finite for tame rays, into
// zeros that leave the sum as it is: an edge's side is its cross product's
// K component times the normal's, bit for bit, and only the hit point's two
// coordinates across axis K are needed.
template <typename V, int K>
inline typename V::M EdgesOnAxis(const PacketPrimitive& tri, const LaneRay<V>& r, typename V::F t,
                                 typename V::M accepted) {
    using F = typename V::F;
    constexpr int U = (K + 1) % 3, W = (K + 2) % 3;
    const F origin[3] = {r.ox, r.oy, r.oz};
    const F direction[3] = {r.dx, r.dy, r.dz};
    const F hu = V::Add(origin[U], V::Mul(t, direction[U]));
    const F hw = V::Add(origin[W], V::Mul(t, direction[W]));
    const F n = V::Set(tri.normal[K]);
    for (int e = 0; e < 3; ++e) {
        const F au = V::Set(tri.along[e][U]), aw = V::Set(tri.along[e][W]);
        const F bu = V::Sub(hu, V::Set(tri.from[e][U]));
        const F bw = V::Sub(hw, V::Set(tri.from[e][W]));
        const F c = V::Sub(V::Mul(au, bw), V::Mul(aw, bu));
        accepted = V::AndNot(accepted, V::Gt(V::Mul(c, n), V::Set(0.0f)));
    }
    return accepted;
}

// The one-sided triangle test; the edge tests run only when some lane has a
// candidate nearer than its best, and on one axis where the triangle and the
// rays allow.
template <typename V>
inline typename V::M TriangleAccepts(const PacketPrimitive& tri, const LaneRay<V>& r,
                                     typename V::F best, bool tame, typename V::F& t) {
    using F = typename V::F;
    using M = typename V::M;
    const F nx = V::Set(tri.normal[0]), ny = V::Set(tri.normal[1]), nz = V::Set(tri.normal[2]);
    const F denom = V::Add(V::Add(V::Mul(nx, r.dx), V::Mul(ny, r.dy)), V::Mul(nz, r.dz));
    const M facing = V::Lt(denom, V::Set(-0.00001f));
    if (!V::Any(facing)) return facing;
    const F px = V::Sub(V::Set(tri.vertex0[0]), r.ox);
    const F py = V::Sub(V::Set(tri.vertex0[1]), r.oy);
    const F pz = V::Sub(V::Set(tri.vertex0[2]), r.oz);
    t = V::Div(V::Add(V::Add(V::Mul(px, nx), V::Mul(py, ny)), V::Mul(pz, nz)), denom);
    M accepted = V::And(facing, V::And(V::Ge(t, V::Set(0.0f)), V::Lt(t, best)));
    if (!V::Any(accepted)) return accepted;
    if (tame) {
        switch (tri.planeAxis) {
            case 0:
                return EdgesOnAxis<V, 0>(tri, r, t, accepted);
            case 1:
                return EdgesOnAxis<V, 1>(tri, r, t, accepted);
            case 2:
                return EdgesOnAxis<V, 2>(tri, r, t, accepted);
            default:
                break;
        }
    }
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
        const F side = V::Add(V::Add(V::Mul(cx, nx), V::Mul(cy, ny)), V::Mul(cz, nz));
        accepted = V::AndNot(accepted, V::Gt(side, V::Set(0.0f)));
    }
    return accepted;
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
            } else {
                const typename V::M accepted = TriangleAccepts<V>(items[i], r, best, tame, t);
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
