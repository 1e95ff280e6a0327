#include "scene/scene_tables.h"

// Every number is the float nearest to the decimal written. 548.799 (the lamp)
// and 548.8 (the ceiling) are different floats: the lamp hangs a thousandth of
// a unit below the ceiling, so a ray going up under it meets the lamp first.

namespace {

constexpr Material LAMP = {{100.0f, 90.0f, 50.0f}, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
constexpr Material RED_WALL = {{0.7f, 0.15f, 0.15f}, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
constexpr Material BLUE_WALL = {{0.15f, 0.15f, 0.7f}, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
constexpr Material WHITE = {{0.7f, 0.7f, 0.7f}, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
constexpr Material GLASS = {{0.1f, 0.1f, 0.1f}, 0.0f, 0.2f, 0.8f, 0.0f, 0.0f};
constexpr Material MIRROR = {{0.05f, 0.05f, 0.05f}, 0.0f, 0.8f, 0.0f, 0.2f, 0.0f};

constexpr ObjectDesc TriangleRecord(const Material& material, Vector3 a, Vector3 b, Vector3 c) {
    return {TRIANGLE, material, a, b, c, {0.0f, 0.0f, 0.0f}, 0.0f};
}

constexpr ObjectDesc SphereRecord(const Material& material, Vector3 centre, float radius) {
    return {SPHERE, material, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f},
            centre, radius};
}

}  // namespace

// Every room triangle faces into the room. At the front the floor and the red
// wall end at x = 552.8 but the front wall at 549.6, so the red wall is not
// quite flat. The front wall faces in: camera rays from outside pass through it.
const ObjectDesc RoomTable[ROOM_TABLE_LENGTH] = {
    // The lamp, split along its diagonal from (343, 227) to (213, 332).
    TriangleRecord(LAMP, {213.0f, 548.799f, 227.0f}, {213.0f, 548.799f, 332.0f},
                   {343.0f, 548.799f, 227.0f}),
    TriangleRecord(LAMP, {343.0f, 548.799f, 227.0f}, {213.0f, 548.799f, 332.0f},
                   {343.0f, 548.799f, 332.0f}),
    // Red-tinted side wall, about x = 552.
    TriangleRecord(RED_WALL, {552.8f, 0.0f, 0.0f}, {556.0f, 548.8f, 0.0f}, {549.6f, 0.0f, 559.2f}),
    TriangleRecord(RED_WALL, {549.6f, 0.0f, 559.2f}, {556.0f, 548.8f, 0.0f},
                   {556.0f, 548.8f, 559.2f}),
    // Blue-tinted side wall x = 0.
    TriangleRecord(BLUE_WALL, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 559.2f}, {0.0f, 548.8f, 0.0f}),
    TriangleRecord(BLUE_WALL, {0.0f, 548.8f, 0.0f}, {0.0f, 0.0f, 559.2f}, {0.0f, 548.8f, 559.2f}),
    // Back wall z = 559.2.
    TriangleRecord(WHITE, {0.0f, 0.0f, 559.2f}, {549.6f, 0.0f, 559.2f}, {0.0f, 548.8f, 559.2f}),
    TriangleRecord(WHITE, {0.0f, 548.8f, 559.2f}, {549.6f, 0.0f, 559.2f}, {556.0f, 548.8f, 559.2f}),
    // Ceiling y = 548.8, complete above the lamp.
    TriangleRecord(WHITE, {0.0f, 548.8f, 0.0f}, {0.0f, 548.8f, 559.2f}, {556.0f, 548.8f, 0.0f}),
    TriangleRecord(WHITE, {0.0f, 548.8f, 559.2f}, {556.0f, 548.8f, 559.2f}, {556.0f, 548.8f, 0.0f}),
    // Floor y = 0.
    TriangleRecord(WHITE, {0.0f, 0.0f, 0.0f}, {552.8f, 0.0f, 0.0f}, {0.0f, 0.0f, 559.2f}),
    TriangleRecord(WHITE, {0.0f, 0.0f, 559.2f}, {552.8f, 0.0f, 0.0f}, {549.6f, 0.0f, 559.2f}),
    // Front wall z = 0.
    TriangleRecord(WHITE, {0.0f, 0.0f, 0.0f}, {0.0f, 548.8f, 0.0f}, {549.6f, 0.0f, 0.0f}),
    TriangleRecord(WHITE, {0.0f, 548.8f, 0.0f}, {556.0f, 548.8f, 0.0f}, {549.6f, 0.0f, 0.0f}),
};

// A top and four sides, no bottom; every face looks out of the block. The
// footprint is (423, 247), (472, 406), (314, 456), (265, 296) in x, z.
const ObjectDesc TallBlockTable[TALL_BLOCK_TABLE_LENGTH] = {
    // Top y = 330.
    TriangleRecord(WHITE, {423.0f, 330.0f, 247.0f}, {314.0f, 330.0f, 456.0f},
                   {265.0f, 330.0f, 296.0f}),
    TriangleRecord(WHITE, {423.0f, 330.0f, 247.0f}, {472.0f, 330.0f, 406.0f},
                   {314.0f, 330.0f, 456.0f}),
    // Side from (423, 247) to (472, 406).
    TriangleRecord(WHITE, {423.0f, 0.0f, 247.0f}, {472.0f, 0.0f, 406.0f}, {423.0f, 330.0f, 247.0f}),
    TriangleRecord(WHITE, {423.0f, 330.0f, 247.0f}, {472.0f, 0.0f, 406.0f},
                   {472.0f, 330.0f, 406.0f}),
    // Side from (472, 406) to (314, 456).
    TriangleRecord(WHITE, {314.0f, 0.0f, 456.0f}, {314.0f, 330.0f, 456.0f}, {472.0f, 0.0f, 406.0f}),
    TriangleRecord(WHITE, {314.0f, 330.0f, 456.0f}, {472.0f, 330.0f, 406.0f},
                   {472.0f, 0.0f, 406.0f}),
    // Side from (314, 456) to (265, 296).
    TriangleRecord(WHITE, {314.0f, 0.0f, 456.0f}, {265.0f, 0.0f, 296.0f}, {265.0f, 330.0f, 296.0f}),
    TriangleRecord(WHITE, {314.0f, 0.0f, 456.0f}, {265.0f, 330.0f, 296.0f},
                   {314.0f, 330.0f, 456.0f}),
    // Side from (265, 296) to (423, 247): the face the camera sees.
    TriangleRecord(WHITE, {265.0f, 0.0f, 296.0f}, {423.0f, 0.0f, 247.0f}, {265.0f, 330.0f, 296.0f}),
    TriangleRecord(WHITE, {265.0f, 330.0f, 296.0f}, {423.0f, 0.0f, 247.0f},
                   {423.0f, 330.0f, 247.0f}),
};

// Standing on the floor.
const ObjectDesc GlassSphereTable[GLASS_SPHERE_TABLE_LENGTH] = {
    SphereRecord(GLASS, {125.5f, 100.0f, 169.0f}, 100.0f),
};

// Resting on the block's top: its lowest point is at y = 330.
const ObjectDesc MirrorSphereTable[MIRROR_SPHERE_TABLE_LENGTH] = {
    SphereRecord(MIRROR, {368.5f, 430.0f, 351.0f}, 100.0f),
};
