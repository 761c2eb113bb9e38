/*
 * Writes each math value as labelled or parenthesised text and returns the stream, so insertions
 * chain. No overload adds a newline or sets a precision: digits follow the stream's own settings,
 * six significant ones by default, so two values that differ slightly can print alike.
 */
#pragma once
// Stream output for the math types, for diagnostics and test failure messages.
#include <ostream>

#include "platform/math/Bounds.h"
#include "platform/math/Color.h"
#include "platform/math/Matrix4x4.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Ray.h"
#include "platform/math/Vector2.h"
#include "platform/math/Vector3.h"
#include "platform/math/Vector4.h"

namespace vk {

inline std::ostream& operator<<(std::ostream& os, Vector2 v) { return os << '(' << v.x << ", " << v.y << ')'; }
inline std::ostream& operator<<(std::ostream& os, Vector3 v) {
  return os << '(' << v.x << ", " << v.y << ", " << v.z << ')';
}
inline std::ostream& operator<<(std::ostream& os, Vector4 v) {
  return os << '(' << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ')';
}
inline std::ostream& operator<<(std::ostream& os, Quaternion q) {
  return os << "Quaternion(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ')';
}
inline std::ostream& operator<<(std::ostream& os, Color c) {
  return os << "RGBA(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ')';
}
inline std::ostream& operator<<(std::ostream& os, const Bounds& b) {
  return os << "Bounds(center " << b.center << ", extents " << b.extents << ')';
}
// Origin and direction go through the Vector3 overload, which has to stay declared above this one.
inline std::ostream& operator<<(std::ostream& os, const Ray& r) {
  return os << "Ray(" << r.origin << " -> " << r.direction << ')';
}
inline std::ostream& operator<<(std::ostream& os, const Matrix4x4& m) {
  os << "Matrix4x4[";
  // Prints row by row although storage is column-major; the identity starts "Matrix4x4[1 0 0 0; 0
  // 1 0 0".
  for (int r = 0; r < 4; ++r) os << (r ? "; " : "") << m(r, 0) << ' ' << m(r, 1) << ' ' << m(r, 2) << ' ' << m(r, 3);
  return os << ']';
}

}  // namespace vk
