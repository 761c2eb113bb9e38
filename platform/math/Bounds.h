#pragma once
// Axis-aligned box as centre and half-size (extents). All tests are inclusive of the faces.
#include <cmath>
#include <optional>
#include <utility>

#include "platform/math/Ray.h"
#include "platform/math/Vector3.h"

namespace vk {

struct Bounds {
  Vector3 center;
  Vector3 extents;

  static constexpr Bounds FromMinMax(Vector3 min, Vector3 max) { return {(min + max) * 0.5f, (max - min) * 0.5f}; }

  constexpr Vector3 Min() const { return center - extents; }
  constexpr Vector3 Max() const { return center + extents; }
  constexpr Vector3 Size() const { return extents * 2.0f; }

  constexpr bool Contains(Vector3 p) const {
    Vector3 lo = Min(), hi = Max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
  }
  // Grows to include p / the other box.
  constexpr void Encapsulate(Vector3 p) { *this = FromMinMax(Vector3::Min(Min(), p), Vector3::Max(Max(), p)); }
  constexpr void Encapsulate(const Bounds& o) {
    *this = FromMinMax(Vector3::Min(Min(), o.Min()), Vector3::Max(Max(), o.Max()));
  }
  // Grows every side by amount / 2 (amount is the change in size).
  constexpr void Expand(float amount) { extents += Vector3{amount, amount, amount} * 0.5f; }
  // Touching boxes intersect.
  constexpr bool Intersects(const Bounds& o) const {
    Vector3 a0 = Min(), a1 = Max(), b0 = o.Min(), b1 = o.Max();
    return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z && a1.z >= b0.z;
  }
  // Point of the box nearest to p (p itself when inside).
  constexpr Vector3 ClosestPoint(Vector3 p) const { return Vector3::Max(Min(), Vector3::Min(Max(), p)); }
  constexpr float SqrDistance(Vector3 p) const { return (ClosestPoint(p) - p).SqrMagnitude(); }
  // Distance along the ray to the first face hit, 0 when the origin is inside, nullopt on a miss.
  std::optional<float> IntersectRay(const Ray& ray) const {
    Vector3 lo = Min(), hi = Max();
    float tMin = 0.0f, tMax = INFINITY;
    for (int i = 0; i < 3; ++i) {
      float o = ray.origin[i], d = ray.direction[i];
      if (std::fabs(d) < 1e-12f) {
        if (o < lo[i] || o > hi[i]) return std::nullopt;
        continue;
      }
      float t0 = (lo[i] - o) / d, t1 = (hi[i] - o) / d;
      if (t0 > t1) std::swap(t0, t1);
      if (t0 > tMin) tMin = t0;
      if (t1 < tMax) tMax = t1;
      if (tMin > tMax) return std::nullopt;
    }
    return tMin;
  }
};

constexpr bool operator==(const Bounds& a, const Bounds& b) { return a.center == b.center && a.extents == b.extents; }
constexpr bool operator!=(const Bounds& a, const Bounds& b) { return !(a == b); }

}  // namespace vk
