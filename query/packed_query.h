#pragma once

// The one-ray packed query over the lists' fast form (scene/packed_list.h).
// The first half of the triangle test, the facing gate and the distance to
// the plane, runs on many triangles at once with SIMD; the edge tests then
// run on the candidates, nearest first. Every lane does exactly the
// reference test's operations in the reference's order (no fused
// multiply-add, a true division), so the distance, point, normal and chosen
// primitive are bit for bit those of ObjectList::NearestHitReference, the
// readable definition. The body is packed_query_kernel.h, compiled once per
// path.

#include <cstdint>

#include "scene/object_list.h"

// The nearest hit over several lists at once, with exactly the result of
// asking them one after another with the reference query, each from the
// distance the one before returned: the nearest hit at 0 <= t < maxDistance,
// of equal distances the one in the earlier list and then in the lower slot.
// The record is written only when a hit is accepted. Runs on the lowest
// simdPath of the lists; a path this build lacks counts as scalar, and one
// the processor lacks must not be set. Any ray at all gives the reference's
// answer, also one whose direction is not of unit length.
float NearestHitPacked(const ObjectList* const* lists, int32_t listCount, float maxDistance,
                       HitRecord& record, const Vector4& origin, const Vector4& direction);
