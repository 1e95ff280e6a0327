// The packed query on AVX-512F: a whole packet of sixteen triangles in one
// register, so a packet's edge tests are one group. Compiled for AVX-512F
// and called only where the processor has it.

#include "query/packed_query_kernel.h"
#include "query/packed_query_paths.h"

float NearestHitPackedAvx512(const ObjectList* const* lists, int32_t listCount, float maxDistance,
                             HitRecord& record, const Vector4& origin, const Vector4& direction) {
    return NearestHitLists<16>(lists, listCount, maxDistance, record, origin, direction);
}
