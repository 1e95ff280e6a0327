#include "sampling/camera.h"

#include <cmath>

#include "sampling/scaled_sin_cos.h"

namespace {

// 2 pi in single precision; the angle it scales is a double.
constexpr float TWO_PI = 6.2831855f;

}  // namespace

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

// Precision: the first unit value is rounded to float, the second stays
// double, so the angle and its sine and cosine are double. The radius is
// sqrt(a) x lensRadius in double, rounded to float; r cos(theta) and
// r sin(theta) are formed in double and rounded to float, and from there on
// every vector sum and product is single precision.
void Camera::GenerateRay(Vector4& origin, Vector4& direction, float u, float v,
                         RandomStream& random) const {
    const float a = static_cast<float>(random.NextUnit());
    const double b = random.NextUnit();
    const float r = static_cast<float>(std::sqrt(static_cast<double>(a)) * lensRadius);
    const double theta = b * TWO_PI;
    float alongRight, alongUp;
    ScaledSinCos(theta, r, alongUp, alongRight);

    // The lens point: uniform over the disk, in the plane of right and up.
    const Vector3 offset = alongRight * right + alongUp * up;
    const Vector3 lensPoint = eye + offset;
    origin.x = lensPoint.x;
    origin.y = lensPoint.y;
    origin.z = lensPoint.z;

    // The film point seen from the lens centre; the minus on the up term
    // makes the top rows (small v) look upward.
    const float acrossFilm = (u - 0.5f) * filmWidth;
    const float downFilm = (v - 0.5f) * filmHeight;
    const Vector3 film = Normalize3(imageDistance * forward + acrossFilm * right - downFilm * up);

    // eye + t film is where that line meets the plane of focus; the film
    // always leans forward by imageDistance, so the dot product is never 0.
    const float t = focusDistance / Dot3(film, forward);
    const Vector3 toFocus = Normalize3(t * film - offset);
    direction.x = toFocus.x;
    direction.y = toFocus.y;
    direction.z = toFocus.z;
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
