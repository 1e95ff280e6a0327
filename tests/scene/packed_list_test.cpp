// The packed form a list builds beside its primitives: the triangles'
// packets and the box around them.

#include "scene/packed_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scene/object_list.h"
#include "scene/scene_tables.h"

namespace {

// A box is drawn only around well-shaped triangles near the origin, and
// holds every vertex of them with room to spare.
TEST(PackedListBuild, BoxOnlyAroundWellShapedNearbyTriangles) {
    ObjectList block;
    block.Build(TallBlockTable, TALL_BLOCK_TABLE_LENGTH);
    const ListBounds& box = block.packed.bounds;
    ASSERT_TRUE(box.usable);
    for (const ObjectDesc& record : TallBlockTable) {
        for (const Vector3& v : {record.vertex0, record.vertex1, record.vertex2}) {
            const float xyz[3] = {v.x, v.y, v.z};
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_GE(box.halfSize[axis] - std::fabs(xyz[axis] - box.centre[axis]), 1.0f);
        }
    }

    ObjectDesc sliver = TallBlockTable[0];
    sliver.vertex2 = {sliver.vertex1.x + 0.5f, sliver.vertex1.y, sliver.vertex1.z + 0.5f};
    ObjectDesc far = TallBlockTable[0];
    far.vertex0.x = 70000.0f;
    for (const ObjectDesc& odd : {sliver, far}) {
        std::vector<ObjectDesc> table(TallBlockTable, TallBlockTable + TALL_BLOCK_TABLE_LENGTH);
        table.push_back(odd);
        ObjectList list;
        list.Build(table.data(), static_cast<int32_t>(table.size()));
        EXPECT_FALSE(list.packed.bounds.usable);
    }
    ObjectList spheres;
    spheres.Build(GlassSphereTable, GLASS_SPHERE_TABLE_LENGTH);
    EXPECT_FALSE(spheres.packed.bounds.usable);
}

TEST(PackedListBuild, OnePacketHoldsTheRoomAndOneTheBlock) {
    ObjectList room, block;
    room.Build(RoomTable, ROOM_TABLE_LENGTH);
    block.Build(TallBlockTable, TALL_BLOCK_TABLE_LENGTH);
    ASSERT_EQ(room.packed.packets.size(), 1u);
    EXPECT_EQ(room.packed.packets[0].count, ROOM_TABLE_LENGTH);
    ASSERT_EQ(block.packed.packets.size(), 1u);
    EXPECT_EQ(block.packed.packets[0].count, TALL_BLOCK_TABLE_LENGTH);
    // Lanes past the count stay zero, so they can never face a ray.
    for (int lane = ROOM_TABLE_LENGTH; lane < PACKET_LANES; ++lane) {
        EXPECT_EQ(room.packed.packets[0].normalX[lane], 0.0f);
        EXPECT_EQ(room.packed.packets[0].normalY[lane], 0.0f);
        EXPECT_EQ(room.packed.packets[0].normalZ[lane], 0.0f);
    }
    EXPECT_EQ(room.packed.simdPath, ChosenSimdPath());
    room.Clear();
    EXPECT_TRUE(room.packed.packets.empty());
}

}  // namespace
