#include "query/packed_query.h"

#include "query/packed_query_paths.h"

namespace {

// The scalar path is the definition itself. Kept out of line, so that the
// dispatch below saves no registers for it on every query.
__attribute__((noinline)) float NearestHitScalar(const ObjectList* const* lists, int32_t listCount,
                                                 float maxDistance, HitRecord& record,
                                                 const Vector4& origin, const Vector4& direction) {
    float distance = maxDistance;
    for (int32_t index = 0; index < listCount; ++index)
        distance = lists[index]->NearestHitReference(distance, record, origin, direction);
    return distance;
}

}  // namespace

float NearestHitPacked(const ObjectList* const* lists, int32_t listCount, float maxDistance,
                       HitRecord& record, const Vector4& origin, const Vector4& direction) {
    // The lists are normally built alike, so this settles on the same path
    // every time and costs next to nothing.
    SimdPath path = SIMD_AVX512;
    for (int32_t index = 0; index < listCount; ++index) {
        const SimdPath own = lists[index]->packed.simdPath;
        if (own < path) path = own;
    }
    switch (path) {
#if KIRUNE_X86_SIMD
        case SIMD_SSE2:
            return NearestHitPackedSse2(lists, listCount, maxDistance, record, origin, direction);
        case SIMD_AVX2:
            return NearestHitPackedAvx2(lists, listCount, maxDistance, record, origin, direction);
        case SIMD_AVX512:
            return NearestHitPackedAvx512(lists, listCount, maxDistance, record, origin, direction);
#endif
        default:
            break;
    }
    return NearestHitScalar(lists, listCount, maxDistance, record, origin, direction);
}
