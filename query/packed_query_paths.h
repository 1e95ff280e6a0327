#pragma once

// The SIMD forms of NearestHitPacked, one for each path this build has; each
// sits in a source file of its own, compiled for its instructions.

#include "scene/object_list.h"

float NearestHitPackedSse2(const ObjectList* const* lists, int32_t listCount, float maxDistance,
                           HitRecord& record, const Vector4& origin, const Vector4& direction);
float NearestHitPackedAvx2(const ObjectList* const* lists, int32_t listCount, float maxDistance,
                           HitRecord& record, const Vector4& origin, const Vector4& direction);
float NearestHitPackedAvx512(const ObjectList* const* lists, int32_t listCount, float maxDistance,
                             HitRecord& record, const Vector4& origin, const Vector4& direction);
