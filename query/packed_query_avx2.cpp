// The packed query on AVX2: eight triangles at a time. Compiled for AVX2
// alone (without FMA) and called only where the processor has it.

#include "query/packed_query_kernel.h"
#include "query/packed_query_paths.h"

float NearestHitPackedAvx2(const ObjectList* const* lists, int32_t listCount, float maxDistance,
                           HitRecord& record, const Vector4& origin, const Vector4& direction) {
    return NearestHitLists<8>(lists, listCount, maxDistance, record, origin, direction);
}
