/*
 * Value arithmetic on four floats: the static helpers and free operators return new vectors, while
 * the compound assignments and Normalize change the object in place. Magnitude, Normalized and
 * Distance rest on SqrMagnitude, and Normalize and Lerp forward to Normalized and LerpUnclamped,
 * so a change in the inner function reaches the outer one. The == operator tolerates small
 * differences, whereas ExactlyEquals compares component by component.
 */
#pragma once
// 4-component float vector (homogeneous points, matrix rows and columns).
#include <cmath>

#include "platform/math/Scalar.h"
#include "platform/math/Vector3.h"

namespace vk {

// The brace initializers below fill the fields in declaration order, so reordering the fields
// would silently change what they build.
struct Vector4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  static constexpr Vector4 Zero() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
  static constexpr Vector4 One() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
  static constexpr Vector4 FromVector3(Vector3 v, float w) { return {v.x, v.y, v.z, w}; }

  // An index other than 0, 1 or 2 selects w, negative ones included; nothing is range-checked.
  constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

  // Drops w without dividing by it: (2, 4, 6, 2) gives (2, 4, 6), not the projected point (1, 2,
  // 3).
  constexpr Vector3 XYZ() const { return {x, y, z}; }
  constexpr float SqrMagnitude() const { return x * x + y * y + z * z + w * w; }
  float Magnitude() const { return std::sqrt(SqrMagnitude()); }
  // The zero vector when the magnitude is below 1e-5.
  Vector4 Normalized() const {
    float m = Magnitude();
    // A NaN magnitude fails this comparison too, so it also ends in the zero vector.
    if (m > math::kEpsilon) return {x / m, y / m, z / m, w / m};
    return Zero();
  }
  void Normalize() { *this = Normalized(); }
  bool IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w); }
  constexpr bool ExactlyEquals(Vector4 o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }

  static constexpr float Dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  static float Distance(Vector4 a, Vector4 b) {
    return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}.Magnitude();
  }
  // A t outside 0..1 extrapolates: from 2 to 6 with t = 1.5 gives 8.
  static constexpr Vector4 LerpUnclamped(Vector4 a, Vector4 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
  }
  static constexpr Vector4 Lerp(Vector4 a, Vector4 b, float t) { return LerpUnclamped(a, b, math::Clamp01(t)); }
  static constexpr Vector4 Scale(Vector4 a, Vector4 b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
  // If either operand of a comparison is NaN the test is false and b's component is taken; Max
  // behaves the same way.
  static constexpr Vector4 Min(Vector4 a, Vector4 b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z, a.w < b.w ? a.w : b.w};
  }
  static constexpr Vector4 Max(Vector4 a, Vector4 b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z, a.w > b.w ? a.w : b.w};
  }

  constexpr Vector4& operator+=(Vector4 o) { x += o.x; y += o.y; z += o.z; w += o.w; return *this; }
  constexpr Vector4& operator-=(Vector4 o) { x -= o.x; y -= o.y; z -= o.z; w -= o.w; return *this; }
  constexpr Vector4& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }
  constexpr Vector4& operator/=(float s) { x /= s; y /= s; z /= s; w /= s; return *this; }
};

constexpr Vector4 operator+(Vector4 a, Vector4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
constexpr Vector4 operator-(Vector4 a, Vector4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
constexpr Vector4 operator-(Vector4 a) { return {-a.x, -a.y, -a.z, -a.w}; }
constexpr Vector4 operator*(Vector4 a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
constexpr Vector4 operator*(float s, Vector4 a) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
constexpr Vector4 operator/(Vector4 a, float s) { return {a.x / s, a.y / s, a.z / s, a.w / s}; }
// Approximate, like Vector3: squared difference magnitude below 1e-10.
constexpr bool operator==(Vector4 a, Vector4 b) { return (a - b).SqrMagnitude() < 1e-10f; }
// A NaN component makes == false, so such a vector is unequal even to itself.
constexpr bool operator!=(Vector4 a, Vector4 b) { return !(a == b); }

}  // namespace vk
