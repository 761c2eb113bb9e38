#pragma once
// Unit quaternion rotations. Conventions (used by every game algorithm, do not change):
//  - Left-handed, Y up. A positive angle about an axis turns clockwise when looking along the axis
//    towards the origin: AngleAxis(90, Up) * Forward == Right, AngleAxis(90, Right) * Forward == Down,
//    AngleAxis(90, Forward) * Up == Left.
//  - `q * v` rotates v; `a * b` applies b first, then a: (a * b) * v == a * (b * v).
//  - Euler(x, y, z) == AngleAxis(y, Up) * AngleAxis(x, Right) * AngleAxis(z, Forward): roll about Z first,
//    then pitch about X, then yaw about Y. EulerAngles() inverts that and reports each angle in [0, 360);
//    looking up 30 degrees is pitch 330.
#include <cmath>

#include "platform/math/Scalar.h"
#include "platform/math/Vector3.h"

namespace vk {

struct Quaternion {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  static constexpr Quaternion Identity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

  // Rotation of angleDeg degrees about axis (normalised here; a zero axis gives identity).
  static Quaternion AngleAxis(float angleDeg, Vector3 axis) {
    Vector3 n = axis.Normalized();
    if (n.SqrMagnitude() == 0.0f) return Identity();
    float half = angleDeg * math::kDeg2Rad * 0.5f;
    float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
  }
  // Degrees; roll (z) first, then pitch (x), then yaw (y).
  static Quaternion Euler(float xDeg, float yDeg, float zDeg);
  static Quaternion Euler(Vector3 deg) { return Euler(deg.x, deg.y, deg.z); }
  // Euler angles in degrees, each in [0, 360). At gimbal lock (pitch ±90) roll is reported as 0.
  Vector3 EulerAngles() const;
  // angleDeg in [0, 360]; axis is unit length. Identity gives angle 0 and axis Right.
  void ToAngleAxis(float& angleDeg, Vector3& axis) const;

  static constexpr float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  // Inverse rotation (conjugate divided by the squared norm). Identity for a zero quaternion.
  static constexpr Quaternion Inverse(Quaternion q) {
    float n = Dot(q, q);
    if (n < 1e-20f) return Identity();
    return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
  }
  Quaternion Inverse() const { return Inverse(*this); }
  // Unit-length copy; identity when the norm is (near) zero.
  Quaternion Normalized() const {
    float n = std::sqrt(Dot(*this, *this));
    if (n < 1e-12f) return Identity();
    return {x / n, y / n, z / n, w / n};
  }
  void Normalize() { *this = Normalized(); }
  static Quaternion Normalize(Quaternion q) { return q.Normalized(); }
  bool IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w); }
  constexpr bool ExactlyEquals(Quaternion o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }

  // Angle in degrees between two rotations, 0..180.
  static float Angle(Quaternion a, Quaternion b) {
    float d = std::fabs(Dot(a, b));
    if (d > 1.0f - 1e-6f) return 0.0f;
    return 2.0f * std::acos(d > 1.0f ? 1.0f : d) * math::kRad2Deg;
  }
  // Normalised linear interpolation, the short way round. Lerp clamps t to 0..1.
  static Quaternion LerpUnclamped(Quaternion a, Quaternion b, float t);
  static Quaternion Lerp(Quaternion a, Quaternion b, float t) { return LerpUnclamped(a, b, math::Clamp01(t)); }
  // Spherical interpolation, the short way round. Slerp clamps t to 0..1.
  static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t);
  static Quaternion Slerp(Quaternion a, Quaternion b, float t) { return SlerpUnclamped(a, b, math::Clamp01(t)); }
  // Turns from towards to by at most maxDegrees (never overshoots).
  static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegrees);
  // Rotation whose Forward is `forward` and whose Up is as close to `up` as possible.
  // Zero forward → identity; forward parallel to up → the shortest turn from Forward onto forward.
  static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::Up());
  // Shortest rotation turning direction `from` onto direction `to`. Identity if either is zero;
  // opposite directions turn 180 degrees about a fixed perpendicular.
  static Quaternion FromToRotation(Vector3 from, Vector3 to);
};

// Composition: (a * b) * v == a * (b * v).
constexpr Quaternion operator*(Quaternion a, Quaternion b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
          a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Rotates v by q (q assumed unit length).
constexpr Vector3 operator*(Quaternion q, Vector3 v) {
  // v' = v + 2w(u × v) + 2 u × (u × v), with u = (x, y, z).
  Vector3 u{q.x, q.y, q.z};
  Vector3 t = Vector3::Cross(u, v) * 2.0f;
  return v + t * q.w + Vector3::Cross(u, t);
}

// Approximate: same rotation when |dot| > 1 - 1e-6 (q and -q are equal).
constexpr bool operator==(Quaternion a, Quaternion b) {
  float d = Quaternion::Dot(a, b);
  return (d < 0.0f ? -d : d) > 1.0f - 1e-6f;
}
constexpr bool operator!=(Quaternion a, Quaternion b) { return !(a == b); }

}  // namespace vk
