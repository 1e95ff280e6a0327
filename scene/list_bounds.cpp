/*
 * Computes the padded axis-aligned box that lets a query skip a list's triangles. One pass over
 * the primitives drops what cannot be hit, checks each remaining triangle's shape and position,
 * and widens the running extremes. A single unsuitable triangle makes the whole result unusable.
 */
#include "scene/list_bounds.h"

#include <algorithm>
#include <cmath>

namespace {

// Smallest sine of a corner angle of triangle a, b, c, in double precision.
double SmallestCornerSine(const Vector4& a, const Vector4& b, const Vector4& c) {
    const Vector4* corners[3][3] = {{&a, &b, &c}, {&b, &c, &a}, {&c, &a, &b}};
    double smallest = 1.0;
    for (const auto& corner : corners) {
        const Vector4 &p = *corner[0], &q = *corner[1], &r = *corner[2];
        const double u[3] = {double{q.x} - p.x, double{q.y} - p.y, double{q.z} - p.z};
        const double v[3] = {double{r.x} - p.x, double{r.y} - p.y, double{r.z} - p.z};
        const double cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                 u[0] * v[1] - u[1] * v[0]};
        const double lengths = std::sqrt((u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) *
                                         (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
        const double area =
            std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
        // The cross product's length is |u||v| times the sine of the angle at p. Two coinciding
        // corners give a zero length, which counts as sine 0.
        smallest = std::min(smallest, lengths > 0.0 ? area / lengths : 0.0);
    }
    return smallest;
}

}  // namespace

ListBounds BoundsOf(const Primitive* const* primitives, int32_t length) {
    // Inverted start values: accepted coordinates lie within the limit, so the first triangle
    // replaces both ends.
    float low[3] = {BOX_COORDINATE_LIMIT, BOX_COORDINATE_LIMIT, BOX_COORDINATE_LIMIT};
    float high[3] = {-BOX_COORDINATE_LIMIT, -BOX_COORDINATE_LIMIT, -BOX_COORDINATE_LIMIT};
    bool any = false;
    for (int32_t i = 0; i < length; ++i) {
        const Primitive* p = primitives[i];
        if (p == nullptr || p->type != TRIANGLE) continue;
        const Triangle& tri = *static_cast<const Triangle*>(p);
        // Skipped before the shape test, or one zero-area triangle would cost the list its box.
        if (tri.normal.x == 0.0f && tri.normal.y == 0.0f && tri.normal.z == 0.0f) continue;
        if (!(SmallestCornerSine(tri.vertex0, tri.vertex1, tri.vertex2) >= BOX_SMALLEST_SINE))
            return {};
        for (const Vector4* v : {&tri.vertex0, &tri.vertex1, &tri.vertex2}) {
            const float xyz[3] = {v->x, v->y, v->z};
            for (int axis = 0; axis < 3; ++axis) {
                // Written as a negated <= so that NaN is refused too.
                if (!(std::fabs(xyz[axis]) <= BOX_COORDINATE_LIMIT)) return {};
                low[axis] = std::min(low[axis], xyz[axis]);
                high[axis] = std::max(high[axis], xyz[axis]);
            }
        }
        any = true;
    }
    if (!any) return {};
    float size = 0.0f, far = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        size = std::max(size, high[axis] - low[axis]);
        far = std::max({far, std::fabs(low[axis]), std::fabs(high[axis])});
    }
    // For coordinates from -64 to 64 on every axis, size is 128 and far 64, so the margin is 1.75
    // and each half size 65.75.
    const float margin = 1.0f + (size + far) / 256.0f;
    ListBounds bounds;
    bounds.usable = true;
    for (int axis = 0; axis < 3; ++axis) {
        bounds.centre[axis] = 0.5f * (low[axis] + high[axis]);
        bounds.halfSize[axis] = 0.5f * (high[axis] - low[axis]) + margin;
    }
    return bounds;
}
