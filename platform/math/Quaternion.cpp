/*
 * Converts rotations between quaternions, Euler angles, axis and angle, and direction vectors, and
 * interpolates between them. LookRotation builds three perpendicular axes and has them turned into
 * a quaternion, or falls back to FromToRotation when up gives no sideways axis. RotateTowards
 * turns its angle limit into a fraction for SlerpUnclamped, which hands nearly equal rotations to
 * LerpUnclamped. Because q and -q are the same rotation, both interpolators negate one input when
 * the dot product is negative.
 */
#include "platform/math/Quaternion.h"

#include <cmath>

namespace vk {

namespace {

// Wraps degrees into [0, 360) and makes sure rounding to float never yields 360 itself.
float Wrap360(double deg) {
  // fmod keeps the sign, so -30 stays -30 and becomes 330 below. A tiny negative such as -1e-9
  // ends just under 360, which rounds to 360 as a float and is returned as 0.
  double r = std::fmod(deg, 360.0);
  if (r < 0.0) r += 360.0;
  float f = static_cast<float>(r);
  return f >= 360.0f ? 0.0f : f;
}

Quaternion FromBasis(Vector3 x, Vector3 y, Vector3 z) {
  // Columns x, y, z of an orthonormal rotation matrix → quaternion (Shepperd's method).
  float m00 = x.x, m10 = x.y, m20 = x.z;
  float m01 = y.x, m11 = y.y, m21 = y.z;
  float m02 = z.x, m12 = z.y, m22 = z.z;
  float trace = m00 + m11 + m22;
  Quaternion q;
  // Each branch solves first for a component known to be large, and s is four times it, so the
  // divisions stay accurate. A positive trace means w is above 0.5; the identity has trace 3, s =
  // 4 and w = 1.
  if (trace > 0.0f) {
    float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    // A half turn about x has diagonal 1, -1, -1, so s = 4 and x = 1, where the w branch would
    // divide by zero.
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.Normalized();
}

}  // namespace

Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
  // yaw * pitch * roll, expanded.
  double hx = xDeg * 0.5 * (3.14159265358979323846 / 180.0);
  double hy = yDeg * 0.5 * (3.14159265358979323846 / 180.0);
  double hz = zDeg * 0.5 * (3.14159265358979323846 / 180.0);
  double cx = std::cos(hx), sx = std::sin(hx);
  double cy = std::cos(hy), sy = std::sin(hy);
  double cz = std::cos(hz), sz = std::sin(hz);
  // Euler(0, 90, 0) gives about (0, 0.7071, 0, 0.7071).
  return {static_cast<float>(cy * sx * cz + sy * cx * sz),
          static_cast<float>(sy * cx * cz - cy * sx * sz),
          static_cast<float>(cy * cx * sz - sy * sx * cz),
          static_cast<float>(cy * cx * cz + sy * sx * sz)};
}

Vector3 Quaternion::EulerAngles() const {
  // The matrix formulas below hold only for unit length, so the norm is divided out here, in
  // double.
  double n = std::sqrt(double(x) * x + double(y) * y + double(z) * z + double(w) * w);
  if (n < 1e-12) return Vector3::Zero();
  double qx = x / n, qy = y / n, qz = z / n, qw = w / n;
  // Rotation matrix entries of R = Ry * Rx * Rz that the angles are read from:
  //   m12 = -sin(pitch), m02 = sin(yaw)cos(pitch), m22 = cos(yaw)cos(pitch),
  //   m10 = cos(pitch)sin(roll), m11 = cos(pitch)cos(roll).
  double m12 = 2.0 * (qy * qz - qw * qx);
  double m02 = 2.0 * (qx * qz + qw * qy);
  double m22 = 1.0 - 2.0 * (qx * qx + qy * qy);
  double m10 = 2.0 * (qx * qy + qw * qz);
  double m11 = 1.0 - 2.0 * (qx * qx + qz * qz);
  constexpr double kToDeg = 180.0 / 3.14159265358979323846;
  double sp = -m12;
  // Rounding can push the sine slightly past 1, where asin returns NaN.
  if (sp > 1.0) sp = 1.0;
  if (sp < -1.0) sp = -1.0;
  double pitch = std::asin(sp);
  double yaw, roll;
  // Within about 0.08 degrees of straight up or down, cos(pitch) is so small that both atan2 calls
  // would read mostly rounding noise.
  if (std::fabs(sp) < 1.0 - 1e-6) {
    yaw = std::atan2(m02, m22);
    roll = std::atan2(m10, m11);
  } else {
    // Gimbal lock: yaw and roll turn about the same axis; put it all in yaw.
    double m00 = 1.0 - 2.0 * (qy * qy + qz * qz);
    double m01 = 2.0 * (qx * qy - qw * qz);
    roll = 0.0;
    // With roll at 0, m00 is cos(yaw), while m01 is sin(yaw) at pitch 90 and -sin(yaw) at pitch
    // -90, hence the sign change.
    yaw = sp > 0.0 ? std::atan2(m01, m00) : std::atan2(-m01, m00);
  }
  return {Wrap360(pitch * kToDeg), Wrap360(yaw * kToDeg), Wrap360(roll * kToDeg)};
}

void Quaternion::ToAngleAxis(float& angleDeg, Vector3& axis) const {
  Quaternion q = Normalized();
  double s = std::sqrt(1.0 - double(q.w) * q.w);
  double halfAngle = std::acos(math::Clamp(q.w, -1.0f, 1.0f));
  if (s < 1e-6) {
    angleDeg = 0.0f;
    axis = Vector3::Right();
    return;
  }
  // A negative w is not flipped, so the angle can pass 180: w = -0.5 gives 240.
  angleDeg = static_cast<float>(2.0 * halfAngle * (180.0 / 3.14159265358979323846));
  axis = Vector3{static_cast<float>(q.x / s), static_cast<float>(q.y / s), static_cast<float>(q.z / s)}.Normalized();
}

Quaternion Quaternion::LerpUnclamped(Quaternion a, Quaternion b, float t) {
  if (Dot(a, b) < 0.0f) b = {-b.x, -b.y, -b.z, -b.w};
  Quaternion r{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
  return r.Normalized();
}

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
  a = a.Normalized();
  b = b.Normalized();
  float d = Dot(a, b);
  if (d < 0.0f) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // sin(theta) would be close to zero as a divisor; over so small an arc the linear blend is
  // practically the same.
  if (d > 1.0f - 1e-6f) return LerpUnclamped(a, b, t);
  double theta = std::acos(static_cast<double>(d));
  double sinTheta = std::sin(theta);
  // The weights keep the turning speed constant. With theta at 90 degrees and t = 0.5 both are
  // about 0.7071.
  double wa = std::sin((1.0 - t) * theta) / sinTheta;
  double wb = std::sin(t * theta) / sinTheta;
  Quaternion r{static_cast<float>(wa * a.x + wb * b.x), static_cast<float>(wa * a.y + wb * b.y),
               static_cast<float>(wa * a.z + wb * b.z), static_cast<float>(wa * a.w + wb * b.w)};
  return r.Normalized();
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegrees) {
  float angle = Angle(from, to);
  // Also keeps the division below from dividing by zero.
  if (angle == 0.0f) return to;
  // 90 degrees apart with a limit of 30 gives t = 1/3; a negative limit clamps to 0 and stays at
  // from.
  return SlerpUnclamped(from, to, math::Clamp(maxDegrees / angle, 0.0f, 1.0f));
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
  Vector3 z = forward.Normalized();
  if (z.SqrMagnitude() == 0.0f) return Identity();
  // The operand order sets the handedness: Up cross Forward is Right.
  Vector3 x = Vector3::Cross(up, z);
  if (x.SqrMagnitude() < 1e-10f) return FromToRotation(Vector3::Forward(), z);
  x = x.Normalized();
  Vector3 y = Vector3::Cross(z, x);
  return FromBasis(x, y, z);
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
  Vector3 a = from.Normalized(), b = to.Normalized();
  if (a.SqrMagnitude() == 0.0f || b.SqrMagnitude() == 0.0f) return Identity();
  float d = Vector3::Dot(a, b);
  if (d >= 1.0f - 1e-6f) return Identity();
  // For opposite directions both the cross product and 1 + d vanish, so the formula at the end has
  // nothing to normalise. Up gives no perpendicular when a is itself vertical, hence the second
  // try with Right.
  if (d <= -1.0f + 1e-6f) {
    Vector3 axis = Vector3::Cross(a, Vector3::Up());
    if (axis.SqrMagnitude() < 1e-6f) axis = Vector3::Cross(a, Vector3::Right());
    return AngleAxis(180.0f, axis);
  }
  Vector3 c = Vector3::Cross(a, b);
  // Proportional to the half-angle form, since sin(a) = 2 sin(a/2) cos(a/2) and 1 + cos(a) = 2
  // cos(a/2) squared. Perpendicular inputs give w = 1 beside a unit-length c, which normalises to
  // a 90 degree turn.
  return Quaternion{c.x, c.y, c.z, 1.0f + d}.Normalized();
}

}  // namespace vk
