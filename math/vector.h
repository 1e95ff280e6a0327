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

// Component-wise sums and differences and products by a scalar. Each result
// component is the one float operation on that component, so an expression
// built from them rounds exactly as the same formula written out per
// component, in the same order (a + b - c is (a + b) - c). The Vector4 forms
// take w along like any other component: point - point is a direction,
// point + direction a point; Point and Direction set w where it is fixed.
inline Vector3 operator+(const Vector3& a, const Vector3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vector3 operator-(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vector3 operator*(float s, const Vector3& v) {
    return {s * v.x, s * v.y, s * v.z};
}
inline Vector3 operator*(const Vector3& v, float s) {
    return {v.x * s, v.y * s, v.z * s};
}

inline Vector4 operator+(const Vector4& a, const Vector4& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline Vector4 operator-(const Vector4& a, const Vector4& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline Vector4 operator*(float s, const Vector4& v) {
    return {s * v.x, s * v.y, s * v.z, s * v.w};
}
inline Vector4 operator*(const Vector4& v, float s) {
    return {v.x * s, v.y * s, v.z * s, v.w * s};
}

// x, y, z kept, w set: 1 for a point, 0 for a direction.
inline Vector4 Point(const Vector4& v) {
    return {v.x, v.y, v.z, 1.0f};
}
inline Vector4 Direction(const Vector4& v) {
    return {v.x, v.y, v.z, 0.0f};
}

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

// Whether a direction is of unit length to within what the renderer's
// roundings leave: a ray's direction must be, for the sphere test assumes
// it. For debug-build assertions.
inline bool UnitLength(const Vector4& v) {
    const float lengthSquared = Dot3(v, v);
    return lengthSquared > 0.999f && lengthSquared < 1.001f;
}
