#include "query/packet_query.h"

#include <cmath>

#include "query/packet_query_kernel.h"
#include "query/packet_query_paths.h"

namespace {

void Copy3(float* to, const Vector4& v) {
    to[0] = v.x;
    to[1] = v.y;
    to[2] = v.z;
}

PacketPrimitive FromSphere(const Sphere& sphere) {
    PacketPrimitive item = {};
    item.isSphere = 1;
    Copy3(item.centre, sphere.centre);
    item.radiusSquared = sphere.radiusSquared;
    return item;
}

// The normal's zero components, for a triangle whose corners and edges are
// small enough that no product of a tame ray's tests can overflow (see the
// query's kernel); none for a degenerate triangle with no normal at all.
int32_t ZeroAxes(const PacketPrimitive& item) {
    for (int32_t e = 0; e < 3; ++e) {
        for (int32_t k = 0; k < 3; ++k) {
            if (!(std::fabs(item.along[e][k]) <= TAME_LIMIT)) return 0;
            if (!(std::fabs(item.from[e][k]) <= TAME_LIMIT)) return 0;
        }
    }
    int32_t zeros = 0;
    for (int32_t k = 0; k < 3; ++k) zeros |= (item.normal[k] == 0.0f) << k;
    return zeros == 7 ? 0 : zeros;
}

PacketPrimitive FromTriangle(const Triangle& triangle) {
    PacketPrimitive item = {};
    item.isSphere = 0;
    Copy3(item.normal, triangle.normal);
    Copy3(item.vertex0, triangle.vertex0);
    const Vector4* corners[4] = {&triangle.vertex0, &triangle.vertex1, &triangle.vertex2,
                                 &triangle.vertex0};
    for (int e = 0; e < 3; ++e) {
        Copy3(item.from[e], *corners[e]);
        Copy3(item.along[e], *corners[e + 1] - *corners[e]);
    }
    item.zeroAxes = ZeroAxes(item);
    item.facingSigns = 0;
    for (int32_t k = 0; k < 3; ++k) {
        item.facingSigns |= (item.normal[k] > 0.0f) << 2 * k | (item.normal[k] < 0.0f)
                                                                   << (2 * k + 1);
    }
    return item;
}

}  // namespace

// The scalar path: the kernel one lane at a time, in plain C++, for
// processors without the SIMD paths, with the same answers as they give.
void NearestInPacketScalar(const PacketPrimitive* items, int32_t count, float farDistance,
                           const RayPacket& rays, PacketHits& hits) {
    NearestKernel<1, 8>(items, count, farDistance, rays, hits);
}

int32_t PacketLanes(SimdPath path) {
    return path == SIMD_AVX512 ? 16 : 8;
}

void BuildPacketScene(PacketScene& packetScene, const SceneLists& scene) {
    packetScene.items.clear();
    packetScene.primitives.clear();
    const ObjectList* const lists[4] = {scene.glassSphereList, scene.mirrorSphereList,
                                        scene.roomList, scene.tallBlockList};
    for (const ObjectList* list : lists) {
        for (int32_t i = 0; i < list->length; ++i) {
            const Primitive* p = list->primitives[i];
            if (p == nullptr) continue;
            if (p->type == SPHERE) {
                packetScene.items.push_back(FromSphere(*static_cast<const Sphere*>(p)));
            } else if (p->type == TRIANGLE) {
                packetScene.items.push_back(FromTriangle(*static_cast<const Triangle*>(p)));
            } else {
                continue;  // an unknown kind is never hit, as in the reference
            }
            packetScene.primitives.push_back(p);
        }
    }
}

void NearestInPacket(const PacketScene& packetScene, SimdPath path, const RayPacket& rays,
                     PacketHits& hits) {
    const PacketPrimitive* items = packetScene.items.data();
    const int32_t count = static_cast<int32_t>(packetScene.items.size());
    switch (path) {
#if KIRUNE_X86_SIMD
        case SIMD_AVX512:
            NearestInPacketAvx512(items, count, FAR_DISTANCE, rays, hits);
            return;
        case SIMD_AVX2:
            NearestInPacketAvx2(items, count, FAR_DISTANCE, rays, hits);
            return;
        case SIMD_SSE2:
            NearestInPacketSse2(items, count, FAR_DISTANCE, rays, hits);
            return;
#endif
        default:
            NearestInPacketScalar(items, count, FAR_DISTANCE, rays, hits);
            return;
    }
}

void LaneHitRecord(const PacketScene& packetScene, const PacketHits& hits, int32_t lane,
                   const Vector4& origin, const Vector4& direction, HitRecord& record) {
    const int32_t item = hits.item[lane];
    if (item < 0) {
        record.primitive = nullptr;
        return;
    }
    const Primitive* p = packetScene.primitives[item];
    const float t = hits.distance[lane];
    // As the reference tests form them: the point on all four components
    // (x, y, z from the query, which formed them alike), the sphere's normal
    // from its centre through the point, w = 0.
    record.point = {hits.pointX[lane], hits.pointY[lane], hits.pointZ[lane],
                    origin.w + t * direction.w};
    record.normal = p->type == SPHERE
                        ? Vector4{hits.normalX[lane], hits.normalY[lane], hits.normalZ[lane], 0.0f}
                        : static_cast<const Triangle*>(p)->normal;
    record.primitive = p;
}
