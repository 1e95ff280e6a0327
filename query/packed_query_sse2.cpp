// The packed query on SSE2, which every x86-64 has: four triangles at a time.

#include "query/packed_query_kernel.h"
#include "query/packed_query_paths.h"

float NearestHitPackedSse2(const ObjectList* const* lists, int32_t listCount, float maxDistance,
                           HitRecord& record, const Vector4& origin, const Vector4& direction) {
    return NearestHitLists<4>(lists, listCount, maxDistance, record, origin, direction);
}
