#include "query/intersect_triangle.h"

namespace {

// The triangle as the one-lane test reads it: each edge's Q - P taken on
// every query, as the definition does.
struct OneTriangle {
    using One = Lanes<1>;
    const Triangle& triangle;

    LaneVector<One> Normal() const { return Broadcast<One>(triangle.normal); }
    LaneVector<One> Vertex0() const { return Broadcast<One>(triangle.vertex0); }
    LaneVector<One> From(int e) const { return Broadcast<One>(Corner(e)); }
    LaneVector<One> Along(int e) const { return From((e + 1) % 3) - From(e); }
    const Vector4& Corner(int e) const {
        return e == 0 ? triangle.vertex0 : e == 1 ? triangle.vertex1 : triangle.vertex2;
    }
};

}  // namespace

// The test writes its outputs only on a hit; after a miss the caller ignores
// them.
float IntersectTriangle(const Triangle& triangle, const Vector4& origin, const Vector4& direction,
                        Vector4& normal, Vector4& point) {
    using One = Lanes<1>;
    const OneTriangle view = {triangle};
    const float denom = FacingCosine(view, Broadcast<One>(direction));
    if (!Faces(denom)) return MISS_DISTANCE;
    const float t = PlaneDistance(view, Broadcast<One>(origin), denom);
    if (t < 0.0f) return MISS_DISTANCE;  // t = 0 is a hit
    const LaneVector<One> hit = PointAlong(Broadcast<One>(origin, direction), t);
    if (!InsideEdges(view, hit, true)) return MISS_DISTANCE;
    normal = triangle.normal;
    point = Vector4Of(hit, origin.w + t * direction.w);  // o + t d on all four components
    return t;
}
