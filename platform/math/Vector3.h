#pragma once
// 3-component float vector. Coordinate system: Y up, left-handed (x right, y up, z forward).
// Value type, aggregate: Vector3{x, y, z}.
#include <cmath>

#include "platform/math/Scalar.h"
#include "platform/math/Vector2.h"

namespace vk {

struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  static constexpr Vector3 Zero() { return {0.0f, 0.0f, 0.0f}; }
  static constexpr Vector3 One() { return {1.0f, 1.0f, 1.0f}; }
  static constexpr Vector3 Up() { return {0.0f, 1.0f, 0.0f}; }
  static constexpr Vector3 Down() { return {0.0f, -1.0f, 0.0f}; }
  static constexpr Vector3 Left() { return {-1.0f, 0.0f, 0.0f}; }
  static constexpr Vector3 Right() { return {1.0f, 0.0f, 0.0f}; }
  static constexpr Vector3 Forward() { return {0.0f, 0.0f, 1.0f}; }
  static constexpr Vector3 Back() { return {0.0f, 0.0f, -1.0f}; }

  // Index 0, 1, 2 → x, y, z (anything else reads z).
  constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

  constexpr float SqrMagnitude() const { return x * x + y * y + z * z; }
  float Magnitude() const { return std::sqrt(SqrMagnitude()); }
  // Unit vector in the same direction; the zero vector when the magnitude is below 1e-5.
  Vector3 Normalized() const {
    float m = Magnitude();
    if (m > math::kEpsilon) return {x / m, y / m, z / m};
    return Zero();
  }
  void Normalize() { *this = Normalized(); }
  bool IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
  constexpr bool ExactlyEquals(Vector3 o) const { return x == o.x && y == o.y && z == o.z; }
  // Drops z / takes the ground plane.
  constexpr Vector2 XY() const { return {x, y}; }
  constexpr Vector2 XZ() const { return {x, z}; }

  static constexpr float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // Left-handed: Cross(Right, Up) == Forward, Cross(Up, Forward) == Right.
  static constexpr Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static float Distance(Vector3 a, Vector3 b) {
    return Vector3{a.x - b.x, a.y - b.y, a.z - b.z}.Magnitude();
  }
  static constexpr Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
  }
  // t clamped to 0..1.
  static constexpr Vector3 Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, math::Clamp01(t)); }
  // Spherical interpolation of direction, linear interpolation of magnitude; t clamped to 0..1.
  // Opposite vectors turn through a fixed perpendicular (about Up, or about Right when they lie along Up).
  static Vector3 Slerp(Vector3 a, Vector3 b, float t);
  static Vector3 SlerpUnclamped(Vector3 a, Vector3 b, float t);
  // Moves current towards target by at most maxDistance.
  static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistance) {
    Vector3 d{target.x - current.x, target.y - current.y, target.z - current.z};
    float sq = d.SqrMagnitude();
    if (sq == 0.0f || (maxDistance >= 0.0f && sq <= maxDistance * maxDistance)) return target;
    float s = maxDistance / std::sqrt(sq);
    return {current.x + d.x * s, current.y + d.y * s, current.z + d.z * s};
  }
  static Vector3 ClampMagnitude(Vector3 v, float maxLength) {
    float sq = v.SqrMagnitude();
    if (sq > maxLength * maxLength) {
      float s = maxLength / std::sqrt(sq);
      return {v.x * s, v.y * s, v.z * s};
    }
    return v;
  }
  // Projection of v onto the line along onNormal (need not be unit); zero for a (near) zero normal.
  static constexpr Vector3 Project(Vector3 v, Vector3 onNormal) {
    float sq = Dot(onNormal, onNormal);
    if (sq < 1e-12f) return Zero();
    float s = Dot(v, onNormal) / sq;
    return {onNormal.x * s, onNormal.y * s, onNormal.z * s};
  }
  static constexpr Vector3 ProjectOnPlane(Vector3 v, Vector3 planeNormal) {
    Vector3 p = Project(v, planeNormal);
    return {v.x - p.x, v.y - p.y, v.z - p.z};
  }
  // Mirror of direction in the plane with the given unit normal.
  static constexpr Vector3 Reflect(Vector3 direction, Vector3 normal) {
    float f = -2.0f * Dot(normal, direction);
    return {f * normal.x + direction.x, f * normal.y + direction.y, f * normal.z + direction.z};
  }
  // Unsigned angle in degrees, 0..180; 0 when either vector is (near) zero.
  static float Angle(Vector3 from, Vector3 to) {
    float denom = std::sqrt(from.SqrMagnitude() * to.SqrMagnitude());
    if (denom < 1e-15f) return 0.0f;
    return std::acos(math::Clamp(Dot(from, to) / denom, -1.0f, 1.0f)) * math::kRad2Deg;
  }
  // Angle from → to, positive when the turn is clockwise seen looking along axis towards the origin
  // (the same sense as a positive rotation: SignedAngle(Forward, Right, Up) == +90).
  static float SignedAngle(Vector3 from, Vector3 to, Vector3 axis) {
    float s = Dot(axis, Cross(from, to));
    return Angle(from, to) * (s >= 0.0f ? 1.0f : -1.0f);
  }
  static constexpr Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static constexpr Vector3 Min(Vector3 a, Vector3 b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
  }
  static constexpr Vector3 Max(Vector3 a, Vector3 b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
  }

  constexpr Vector3& operator+=(Vector3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  constexpr Vector3& operator-=(Vector3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  constexpr Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  constexpr Vector3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
};

constexpr Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vector3 operator-(Vector3 a) { return {-a.x, -a.y, -a.z}; }
constexpr Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
constexpr Vector3 operator*(float s, Vector3 a) { return {a.x * s, a.y * s, a.z * s}; }
constexpr Vector3 operator/(Vector3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
// Approximate: the difference's squared magnitude is below 1e-10 (about 1e-5 apart).
// Use ExactlyEquals for bitwise-style comparison.
constexpr bool operator==(Vector3 a, Vector3 b) { return (a - b).SqrMagnitude() < 1e-10f; }
constexpr bool operator!=(Vector3 a, Vector3 b) { return !(a == b); }

inline Vector3 Vector3::SlerpUnclamped(Vector3 a, Vector3 b, float t) {
  float la = a.Magnitude(), lb = b.Magnitude();
  if (la < math::kEpsilon || lb < math::kEpsilon) return LerpUnclamped(a, b, t);
  Vector3 da = a / la, db = b / lb;
  float d = math::Clamp(Dot(da, db), -1.0f, 1.0f);
  float length = la + (lb - la) * t;
  if (d > 1.0f - 1e-6f) return LerpUnclamped(da, db, t).Normalized() * length;
  float theta = std::acos(d);
  Vector3 axis;
  if (d < -1.0f + 1e-6f) {
    // Opposite: no unique plane, choose one deterministically.
    axis = Cross(da, Up());
    if (axis.SqrMagnitude() < 1e-6f) axis = Cross(da, Right());
    axis = axis.Normalized();
    theta = math::kPi;
  } else {
    axis = Cross(da, db).Normalized();
  }
  // Rodrigues' rotation of da about axis (axis ⟂ da): lands on db at t = 1.
  float angle = theta * t;
  Vector3 dir = da * std::cos(angle) + Cross(axis, da) * std::sin(angle);
  return dir * length;
}

inline Vector3 Vector3::Slerp(Vector3 a, Vector3 b, float t) { return SlerpUnclamped(a, b, math::Clamp01(t)); }

}  // namespace vk
