#pragma once

// The box skip: whether a ray's segment up to the best hit so far can come
// near a list's box (scene/list_bounds.h), so that a list it certainly
// misses is passed over. The three axes side by side in four lanes (x, y, z,
// and a fourth that is 0 throughout and decides nothing). Internal linkage,
// as the lane type: the packed query's AVX2 and AVX-512 files include it.

#include "query/lane_ray.h"
#include "scene/list_bounds.h"

namespace {

using AxisLanes = Lanes<4>::Float;

static_assert(sizeof(Vector4) == 4 * sizeof(float), "x, y, z, w side by side");

// x, y, z of a Vector4 with 0 in the fourth lane.
LANE_INLINE AxisLanes Axes(const Vector4& v) {
    const Lanes<4>::Mask xyz = Lanes<4>::Int(Lanes<4>::Int::V{1, 1, 1, 0}) != 0;
    return Select(xyz, Load<4>(&v.x), 0.0f);
}

// Whether the segment o + s d, 0 <= s <= best, may come near the box; false
// only when it certainly stays outside. Separating axes of a segment and a
// box: the box's three axes, and the crosses of the segment with them.
inline bool SegmentMayMeetBox(const ListBounds& box, const Vector4& o, const Vector4& d,
                              float best) {
    const AxisLanes origin = Axes(o);
    const AxisLanes centre = Load<4>(box.centre);
    const AxisLanes size = Load<4>(box.halfSize);
    // From inside the box there is nothing to decide.
    const AxisLanes fromCentre = origin - centre;
    if (All(Abs(fromCentre) <= size)) return true;
    // Outside the range the margin was made for (and for NaN) nothing is
    // skipped. The rest is computed whatever the range, and the outcomes are
    // combined without a branch: one branch on the answer is far easier to
    // predict than one per stage.
    const AxisLanes direction = Axes(d);
    const bool inRange =
        All(Abs(origin) <= BOX_COORDINATE_LIMIT && Abs(direction) <= BOX_DIRECTION_LIMIT);
    const bool usable = inRange & (best >= 0.0f) & (best <= 2.0f * BOX_COORDINATE_LIMIT);

    // Separated along an axis of the box, or along a cross of the segment
    // with one.
    const AxisLanes halfSegment = direction * (0.5f * best);
    const AxisLanes middle = fromCentre + halfSegment;
    const AxisLanes reach = Abs(halfSegment);
    const Lanes<4>::Mask alongAxes = Abs(middle) > size + reach;
    // Lanes (y, z, x) and (z, x, y) of a vector, for the crosses.
    const auto yzx = [](AxisLanes v) { return Shuffled<1, 2, 0, 3>(v); };
    const auto zxy = [](AxisLanes v) { return Shuffled<2, 0, 1, 3>(v); };
    const AxisLanes cross = yzx(middle) * zxy(halfSegment) - zxy(middle) * yzx(halfSegment);
    const AxisLanes extent = yzx(size) * zxy(reach) + zxy(size) * yzx(reach);
    const Lanes<4>::Mask alongCrosses = Abs(cross) > extent;
    const bool separated = Any(alongAxes || alongCrosses);
    return !usable | !separated;
}

}  // namespace
