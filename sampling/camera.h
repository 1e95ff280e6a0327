#pragma once

// A thin-lens camera: every ray starts at a random point of the lens and
// passes through the pixel's point on the plane of focus.

#include "math/vector.h"
#include "sampling/random_stream.h"

struct Camera {
    // Parameters.
    Vector3 eye;
    Vector3 target;
    Vector3 upHint;
    float filmWidth;
    float filmHeight;
    float focalLength;
    float fNumber;
    float focusDistance;
    // Derived by SetupBasis.
    float lensRadius;
    float imageDistance;
    Vector3 up;
    Vector3 right;
    Vector3 forward;

    // Derives lensRadius, imageDistance and the unit vectors up, right and
    // forward from the parameters. Called once, before the first ray.
    void SetupBasis();

    // A ray from a random point of the lens through the point of the plane of
    // focus that (u, v) sees. u runs from the left edge (0) to the right (1),
    // v from the top (0) to the bottom (1). Writes x, y, z of both vectors and
    // leaves their w alone. Two draws: the lens radius, then the angle.
    void GenerateRay(Vector4& origin, Vector4& direction, float u, float v,
                     RandomStream& random) const;
};

// The camera as the program sets it up: in front of the room, looking in,
// sharp on the plane z = 300.
Camera StartupCamera();
