#pragma once

// The thin-lens camera's ray for W pixels at once, from each pixel's two
// unit draws; Camera::GenerateRay is its one-lane call.
//
// Precision: the first draw is rounded to float, the second stays double,
// so the angle and its sine and cosine are double. The radius is
// sqrt(a) x lensRadius in double, rounded to float; r cos(theta) and
// r sin(theta) are formed in double and rounded to float, and from there on
// every vector sum and product is single precision.

#include "sampling/camera.h"
#include "sampling/sin_cos_lanes.h"
#include "simd/lane_vector.h"
#include "simd/lanes.h"

namespace {

// 2 pi in single precision; the angle it scales is a double.
constexpr float LENS_ANGLE_RANGE = 6.2831855f;

template <typename L>
LANE_INLINE Vec<L> Broadcast(const Vector3& v) {
    using F = typename L::Float;
    return Make3<Vec<L>>(F(v.x), F(v.y), F(v.z));
}

// (u, v) as Camera::GenerateRay takes them: u from the left edge (0) to the
// right (1), v from the top (0) to the bottom (1).
template <typename L>
LANE_INLINE void CameraRay(const Camera& camera, typename L::Float u, typename L::Float v,
                           typename L::Double radiusDraw, typename L::Double angleDraw,
                           Vec<L>& origin, Vec<L>& direction) {
    using F = typename L::Float;
    const Vec<L> right = Broadcast<L>(camera.right), up = Broadcast<L>(camera.up),
                 forward = Broadcast<L>(camera.forward);
    const F a = ToFloat(radiusDraw);
    const F r = ToFloat(Sqrt(ToDouble(a)) * static_cast<double>(camera.lensRadius));
    const auto theta = angleDraw * static_cast<double>(LENS_ANGLE_RANGE);
    F alongRight, alongUp;
    ScaledSinCos(theta, r, typename L::Mask(true), alongUp, alongRight);
    // The lens point: uniform over the disk, in the plane of right and up.
    const Vec<L> offset = alongRight * right + alongUp * up;
    origin = Broadcast<L>(camera.eye) + offset;
    // The film point seen from the lens centre; the minus on the up term
    // makes the top rows (small v) look upward.
    const F acrossFilm = (u - 0.5f) * camera.filmWidth;
    const F downFilm = (v - 0.5f) * camera.filmHeight;
    const Vec<L> film =
        Normalize3((F(camera.imageDistance) * forward + acrossFilm * right) - downFilm * up);
    // eye + t film is where that line meets the plane of focus; the film
    // always leans forward by imageDistance, so the dot product is never 0.
    const F t = camera.focusDistance / Dot3(film, forward);
    direction = Normalize3(t * film - offset);
}

}  // namespace
