#pragma once

// Vectors of the renderer: single-precision floats. A Vector4 is a point
// (w = 1) or a direction (w = 0); every product, length and test looks at
// x, y, z only and w is merely carried along.

#include <cmath>

struct Vector3 {
    float x, y, z;
};

struct Vector4 {
    float x, y, z, w;
};

// Squared lengths at or below the smallest normal float give the zero vector,
// so a degenerate input never turns into infinities or NaNs.
inline constexpr float SMALLEST_NORMAL = 1.1754944e-38f;

inline float Dot3(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float Dot3(const Vector4& a, const Vector4& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float Dot3(const Vector4& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline Vector3 Cross3(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vector4 Cross3(const Vector4& a, const Vector4& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

// The vector times 1 / sqrt(squared length), in single precision.
inline Vector3 Normalize3(const Vector3& v) {
    const float lengthSquared = v.x * v.x + v.y * v.y + v.z * v.z;
    if (!(lengthSquared > SMALLEST_NORMAL)) return {0.0f, 0.0f, 0.0f};
    const float scale = 1.0f / std::sqrt(lengthSquared);
    return {v.x * scale, v.y * scale, v.z * scale};
}

// The 3-component form on a Vector4: x, y, z normalised, w left as it is.
inline Vector4 Normalize3(const Vector4& v) {
    const float lengthSquared = v.x * v.x + v.y * v.y + v.z * v.z;
    if (!(lengthSquared > SMALLEST_NORMAL)) return {0.0f, 0.0f, 0.0f, v.w};
    const float scale = 1.0f / std::sqrt(lengthSquared);
    return {v.x * scale, v.y * scale, v.z * scale, v.w};
}

// The 4-component form: w takes part in the length and is scaled too.
inline Vector4 Normalize4(const Vector4& v) {
    const float lengthSquared = v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w;
    if (!(lengthSquared > SMALLEST_NORMAL)) return {0.0f, 0.0f, 0.0f, 0.0f};
    const float scale = 1.0f / std::sqrt(lengthSquared);
    return {v.x * scale, v.y * scale, v.z * scale, v.w * scale};
}
