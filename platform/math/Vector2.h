/*
 * Does float arithmetic on pairs of coordinates, mostly returning new vectors; Normalize, the
 * non-const index and the compound assignments change the object in place. Limits on length are
 * tested on squared values, so a square root is taken only when a vector really has to be scaled.
 * The == and != operators tolerate small differences, and ExactlyEquals is the strict test.
 */
#pragma once
// 2-component float vector (screen and ground-plane work). Value type, aggregate: Vector2{x, y}.
#include <cmath>

#include "platform/math/Scalar.h"

namespace vk {

struct Vector2 {
  float x = 0.0f;
  float y = 0.0f;

  static constexpr Vector2 Zero() { return {0.0f, 0.0f}; }
  static constexpr Vector2 One() { return {1.0f, 1.0f}; }
  static constexpr Vector2 Up() { return {0.0f, 1.0f}; }
  static constexpr Vector2 Down() { return {0.0f, -1.0f}; }
  static constexpr Vector2 Right() { return {1.0f, 0.0f}; }
  static constexpr Vector2 Left() { return {-1.0f, 0.0f}; }

  // Index 0 selects x and any other index selects y.
  constexpr float& operator[](int i) { return i == 0 ? x : y; }
  constexpr float operator[](int i) const { return i == 0 ? x : y; }

  constexpr float SqrMagnitude() const { return x * x + y * y; }
  float Magnitude() const { return std::sqrt(SqrMagnitude()); }
  // Unit vector in the same direction; the zero vector when the magnitude is below 1e-5.
  Vector2 Normalized() const {
    float m = Magnitude();
    // A NaN magnitude fails this test too and gives the zero vector.
    if (m > math::kEpsilon) return {x / m, y / m};
    return Zero();
  }
  void Normalize() { *this = Normalized(); }
  bool IsFinite() const { return std::isfinite(x) && std::isfinite(y); }
  // Plain float comparison: 0 equals -0, and a NaN component makes the result false.
  constexpr bool ExactlyEquals(Vector2 o) const { return x == o.x && y == o.y; }

  static constexpr float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
  static float Distance(Vector2 a, Vector2 b) {
    float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
  }
  static constexpr Vector2 LerpUnclamped(Vector2 a, Vector2 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
  }
  // t clamped to 0..1.
  static constexpr Vector2 Lerp(Vector2 a, Vector2 b, float t) { return LerpUnclamped(a, b, math::Clamp01(t)); }
  static Vector2 MoveTowards(Vector2 current, Vector2 target, float maxDistance) {
    float dx = target.x - current.x, dy = target.y - current.y;
    float sq = dx * dx + dy * dy;
    // Arriving returns target itself, free of rounding, and the zero test protects the division by
    // d. The sign check matters because squaring would make -2 look like 2; a negative maxDistance
    // moves away from target instead.
    if (sq == 0.0f || (maxDistance >= 0.0f && sq <= maxDistance * maxDistance)) return target;
    float d = std::sqrt(sq);
    // From (0, 0) towards (3, 4) with maxDistance 2, d is 5 and the result is (1.2, 1.6).
    return {current.x + dx / d * maxDistance, current.y + dy / d * maxDistance};
  }
  static Vector2 ClampMagnitude(Vector2 v, float maxLength) {
    float sq = v.SqrMagnitude();
    if (sq > maxLength * maxLength) {
      // (6, 8) limited to 5 has length 10, so s = 0.5 and the result is (3, 4). maxLength must not
      // be negative, or the vector would be reversed.
      float s = maxLength / std::sqrt(sq);
      return {v.x * s, v.y * s};
    }
    return v;
  }
  // Unsigned angle in degrees, 0..180; 0 when either vector is (near) zero.
  static float Angle(Vector2 from, Vector2 to) {
    float denom = std::sqrt(from.SqrMagnitude() * to.SqrMagnitude());
    if (denom < 1e-15f) return 0.0f;
    // Rounding can take the quotient just outside -1..1, where acos returns NaN.
    return std::acos(math::Clamp(Dot(from, to) / denom, -1.0f, 1.0f)) * math::kRad2Deg;
  }
  // Counter-clockwise positive (from +x towards +y).
  static float SignedAngle(Vector2 from, Vector2 to) {
    // The 2D cross product, whose sign tells which side to lies on: (1, 0) to (0, 1) gives 90, and
    // to (0, -1) gives -90. Zero counts as positive, so exactly opposite axes report 180.
    float s = from.x * to.y - from.y * to.x;
    return Angle(from, to) * (s >= 0.0f ? 1.0f : -1.0f);
  }
  static constexpr Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
  static constexpr Vector2 Min(Vector2 a, Vector2 b) { return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y}; }
  static constexpr Vector2 Max(Vector2 a, Vector2 b) { return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y}; }
  // Quarter turn counter-clockwise: (1, 0) becomes (0, 1).
  static constexpr Vector2 Perpendicular(Vector2 v) { return {-v.y, v.x}; }

  constexpr Vector2& operator+=(Vector2 o) { x += o.x; y += o.y; return *this; }
  constexpr Vector2& operator-=(Vector2 o) { x -= o.x; y -= o.y; return *this; }
  constexpr Vector2& operator*=(float s) { x *= s; y *= s; return *this; }
  constexpr Vector2& operator/=(float s) { x /= s; y /= s; return *this; }
};

constexpr Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
constexpr Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
constexpr Vector2 operator-(Vector2 a) { return {-a.x, -a.y}; }
constexpr Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }
constexpr Vector2 operator*(float s, Vector2 a) { return {a.x * s, a.y * s}; }
constexpr Vector2 operator/(Vector2 a, float s) { return {a.x / s, a.y / s}; }
// Approximate: the difference's squared magnitude is below 1e-10 (about 1e-5 apart).
constexpr bool operator==(Vector2 a, Vector2 b) { return (a - b).SqrMagnitude() < 1e-10f; }
// Tolerant equality does not carry over: x values 0, 0.9e-5 and 1.8e-5 match their neighbours, yet
// the first and last differ. Do not rely on it for hashing or sorted keys.
constexpr bool operator!=(Vector2 a, Vector2 b) { return !(a == b); }

}  // namespace vk
