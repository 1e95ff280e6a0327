/*
 * Copies a list's triangles, in one pass in slot order, into packet lanes and notes the slots of
 * its spheres. What depends on the whole list, such as the lone sphere, is settled after the pass.
 */
#include "scene/packed_list.h"

void PackList(PackedList& packed, const Primitive* const* primitives, int32_t length) {
    packed = PackedList{};
    for (int32_t i = 0; i < length; ++i) {
        const Primitive* p = primitives[i];
        if (p == nullptr) continue;
        if (p->type == SPHERE) packed.sphereSlots.push_back(i);
        if (p->type != TRIANGLE) continue;
        // With 17 triangles, the last finds a count of 16 and opens a second packet at lane 0;
        // value-initialising zeroes the lanes left over.
        if (packed.packets.empty() || packed.packets.back().count == PACKET_LANES)
            packed.packets.push_back(TrianglePacket{});
        TrianglePacket& packet = packed.packets.back();
        const int lane = packet.count++;
        const Triangle& tri = *static_cast<const Triangle*>(p);
        packet.normalX[lane] = tri.normal.x;
        packet.normalY[lane] = tri.normal.y;
        packet.normalZ[lane] = tri.normal.z;
        packet.aX[lane] = tri.vertex0.x;
        packet.aY[lane] = tri.vertex0.y;
        packet.aZ[lane] = tri.vertex0.z;
        const Vector4* from[3] = {&tri.vertex0, &tri.vertex1, &tri.vertex2};
        const Vector4* to[3] = {&tri.vertex1, &tri.vertex2, &tri.vertex0};
        for (int e = 0; e < 3; ++e) {
            packet.alongX[e][lane] = to[e]->x - from[e]->x;
            packet.alongY[e][lane] = to[e]->y - from[e]->y;
            packet.alongZ[e][lane] = to[e]->z - from[e]->z;
            packet.fromX[e][lane] = from[e]->x;
            packet.fromY[e][lane] = from[e]->y;
            packet.fromZ[e][lane] = from[e]->z;
        }
        // The index in the list, not among triangles: spheres and empty slots count too, and the
        // query looks up primitives by it.
        packet.slot[lane] = i;
    }
    // Empty slots don't prevent this. The pointer is borrowed, so it must not outlive the
    // primitives.
    if (packed.sphereSlots.size() == 1 && packed.packets.empty())
        packed.loneSphere = static_cast<const Sphere*>(primitives[packed.sphereSlots[0]]);
    packed.bounds = BoundsOf(primitives, length);
    packed.simdPath = ChosenSimdPath();
}
