#pragma once

// The box skip's test of a ray segment against a list's box, for the SIMD
// queries. Included by their source files only; see packed_query_x86.h for
// why everything here has internal linkage.

#include <immintrin.h>

#include "scene/list_bounds.h"

namespace {

// Whether the segment o + s d, 0 <= s <= best, may come near the box; false
// only when it certainly stays outside. Separating axes of a segment and a
// box: the box's three axes, and the crosses of the segment with them.
inline bool SegmentMayMeetBox(const ListBounds& box, const Vector4& o, const Vector4& d,
                              float best) {
    // x, y, z of a Vector4 with 0 in the fourth lane.
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    const __m128 origin = _mm_and_ps(_mm_loadu_ps(&o.x), xyz);
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 centre = _mm_load_ps(box.centre);
    const __m128 size = _mm_load_ps(box.halfSize);
    // From inside the box there is nothing to decide.
    const __m128 fromCentre = _mm_sub_ps(origin, centre);
    if (_mm_movemask_ps(_mm_cmple_ps(_mm_andnot_ps(signBit, fromCentre), size)) == 0xF) return true;
    // Outside the range the margin was made for (and for NaN) nothing is
    // skipped. The rest is computed whatever the range, and the outcomes are
    // combined without a branch: one branch on the answer is far easier to
    // predict than one per stage.
    const __m128 direction = _mm_and_ps(_mm_loadu_ps(&d.x), xyz);
    const int inRange = _mm_movemask_ps(_mm_and_ps(
        _mm_cmple_ps(_mm_andnot_ps(signBit, origin), _mm_set1_ps(BOX_COORDINATE_LIMIT)),
        _mm_cmple_ps(_mm_andnot_ps(signBit, direction), _mm_set1_ps(BOX_DIRECTION_LIMIT))));
    const bool usable = (inRange == 0xF) & (best >= 0.0f) & (best <= 2.0f * BOX_COORDINATE_LIMIT);

    // Separated along an axis of the box, or along a cross of the segment
    // with one.
    const __m128 halfSegment = _mm_mul_ps(direction, _mm_set1_ps(0.5f * best));
    const __m128 middle = _mm_add_ps(fromCentre, halfSegment);
    const __m128 reach = _mm_andnot_ps(signBit, halfSegment);
    const __m128 alongAxes = _mm_cmpgt_ps(_mm_andnot_ps(signBit, middle), _mm_add_ps(size, reach));
    // Lanes (y, z, x) and (z, x, y) of a vector, for the crosses.
    const auto yzx = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 2, 1)); };
    const auto zxy = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 0, 2)); };
    const __m128 cross = _mm_sub_ps(_mm_mul_ps(yzx(middle), zxy(halfSegment)),
                                    _mm_mul_ps(zxy(middle), yzx(halfSegment)));
    const __m128 extent =
        _mm_add_ps(_mm_mul_ps(yzx(size), zxy(reach)), _mm_mul_ps(zxy(size), yzx(reach)));
    const __m128 alongCrosses = _mm_cmpgt_ps(_mm_andnot_ps(signBit, cross), extent);
    const bool separated = _mm_movemask_ps(_mm_or_ps(alongAxes, alongCrosses)) != 0;
    return !usable | !separated;
}

}  // namespace
