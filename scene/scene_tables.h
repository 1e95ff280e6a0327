#pragma once

// The built-in scene: a closed box room with a lamp just below its ceiling, a
// tall block, a glass sphere on the floor and a mirror sphere on the block.

#include "scene/object_desc.h"

inline constexpr int32_t ROOM_TABLE_LENGTH = 14;
inline constexpr int32_t TALL_BLOCK_TABLE_LENGTH = 10;
inline constexpr int32_t GLASS_SPHERE_TABLE_LENGTH = 1;
inline constexpr int32_t MIRROR_SPHERE_TABLE_LENGTH = 1;

// Records 0 and 1 of the room are the two lamp triangles.
extern const ObjectDesc RoomTable[ROOM_TABLE_LENGTH];
extern const ObjectDesc TallBlockTable[TALL_BLOCK_TABLE_LENGTH];
extern const ObjectDesc GlassSphereTable[GLASS_SPHERE_TABLE_LENGTH];
extern const ObjectDesc MirrorSphereTable[MIRROR_SPHERE_TABLE_LENGTH];

// What a ray that meets nothing sees.
inline constexpr Vector3 BackgroundColour = {0.25f, 0.4f, 0.5f};
