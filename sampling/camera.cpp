#include "sampling/camera.h"

#include "sampling/camera_ray.h"

void Camera::SetupBasis() {
    // The cross products are taken on the unnormalised forward: only their
    // directions matter.
    forward = target - eye;
    right = Cross3(forward, upHint);
    up = Cross3(right, forward);
    up = Normalize3(up);
    right = Normalize3(right);
    forward = Normalize3(forward);
    lensRadius = focalLength / fNumber * 0.5f;
    // The thin-lens equation 1/f = 1/s + 1/d solved for the film distance d.
    imageDistance = focalLength * focusDistance / (focusDistance - focalLength);
}

// The ray's rule is sampling/camera_ray.h, here with one lane.
void Camera::GenerateRay(Vector4& origin, Vector4& direction, float u, float v,
                         RandomStream& random) const {
    const double radiusDraw = random.NextUnit();
    const double angleDraw = random.NextUnit();
    Vector4 o, d;
    CameraRay<Lanes<1>>(*this, u, v, radiusDraw, angleDraw, o, d);
    origin.x = o.x;
    origin.y = o.y;
    origin.z = o.z;
    direction.x = d.x;
    direction.y = d.y;
    direction.z = d.z;
}

Camera StartupCamera() {
    Camera camera{};
    camera.eye = {278.0f, 273.0f, -800.0f};
    camera.target = {278.0f, 273.0f, 0.0f};
    camera.upHint = {0.0f, 1.0f, 0.0f};
    camera.filmWidth = 25.0f;
    camera.filmHeight = 25.0f;
    camera.focalLength = 35.0f;
    camera.fNumber = 0.3f;
    // 1100 ahead of the eye: the plane of focus is z = 300.
    camera.focusDistance = 1100.0f;
    camera.SetupBasis();
    return camera;
}
