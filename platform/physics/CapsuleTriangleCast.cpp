#include "platform/physics/CapsuleTriangleCast.h"

#include <algorithm>
#include <cmath>

namespace vk {

namespace {

// How the triangle point is recovered from the core point (the solid's unrounded point nearest the
// entry) of the piece that was entered first.
enum class Recover { Shift, Fixed, Band };

struct Cast {
  btVector3 p0, spine, motion;
  float r = 0, r2 = 0, motion2 = 0;
  float best = 1;
  bool found = false;
  bool overlap = false;
  btVector3 normal{0, 1, 0};
  btVector3 core{0, 0, 0};
  Recover recover = Recover::Shift;
  btVector3 shift{0, 0, 0};  // Shift: triangle point = core + shift; Fixed: the point itself
  btVector3 bandStart{0, 0, 0}, bandEdge{0, 0, 0};  // Band: core = bandStart + a * bandEdge - b * spine

  void Record(float t, const btVector3& n, Recover how, const btVector3& s) {
    best = t;
    found = true;
    normal = n;
    core = p0 + motion * t - n * r;
    recover = how;
    shift = s;
  }

  void Sphere(const btVector3& centre, Recover how, const btVector3& s) {
    const btVector3 w = p0 - centre;
    const float c = w.length2() - r2;
    if (c < 0) {
      overlap = true;
      return;
    }
    const float b = w.dot(motion);
    if (b >= 0) return;
    const float disc = b * b - motion2 * c;
    if (disc < 0) return;
    const float t = (-b - std::sqrt(disc)) / motion2;
    if (!(t < best)) return;
    btVector3 n = w + motion * t;
    n /= std::max(n.length(), 1e-20f);
    Record(std::max(t, 0.0f), n, how, s);
  }

  void Cylinder(const btVector3& e0, const btVector3& e1, Recover how, const btVector3& s) {
    const btVector3 axis = e1 - e0;
    const float ll = axis.length2();
    if (ll < 1e-12f) return;
    const btVector3 w = p0 - e0;
    const float wl = w.dot(axis) / ll, ml = motion.dot(axis) / ll;
    const btVector3 wp = w - axis * wl, mp = motion - axis * ml;
    const float c = wp.length2() - r2;
    if (c < 0) {
      // Within the radius of the line: inside the piece if also within its length; otherwise it
      // can only be entered through its ends, which the corner spheres cover.
      if (wl >= 0 && wl <= 1) overlap = true;
      return;
    }
    const float a = mp.length2();
    if (a < 1e-12f) return;
    const float b = wp.dot(mp);
    if (b >= 0) return;
    const float disc = b * b - a * c;
    if (disc < 0) return;
    const float t = (-b - std::sqrt(disc)) / a;
    if (!(t < best)) return;
    const float along = wl + ml * t;
    if (along < 0 || along > 1) return;
    btVector3 n = wp + mp * t;
    n /= std::max(n.length(), 1e-20f);
    Record(std::max(t, 0.0f), n, how, s);
  }

  // A convex polygon (counter-clockwise about unit normal m) thickened by the radius on both sides.
  template <int N>
  void Slab(const btVector3 (&v)[N], const btVector3& m, Recover how, const btVector3& s) {
    auto inside = [&](const btVector3& q) {
      for (int i = 0; i < N; ++i) {
        const btVector3& from = v[i];
        const btVector3& to = v[(i + 1) % N];
        if ((to - from).cross(q - from).dot(m) < -1e-6f) return false;
      }
      return true;
    };
    const float dist = (p0 - v[0]).dot(m);
    if (std::fabs(dist) < r) {
      if (inside(p0)) overlap = true;
      return;
    }
    const float side = dist > 0 ? 1.0f : -1.0f;
    const float approach = -motion.dot(m) * side;
    if (approach <= 0) return;
    const float t = (std::fabs(dist) - r) / approach;
    if (!(t < best)) return;
    if (!inside(p0 + motion * t)) return;
    Record(t, m * side, how, s);
  }
};

}  // namespace

CapsuleCastResult CastCapsuleTriangle(const btVector3& p0, const btVector3& spine, float radius,
                                      const btVector3& motion, const btVector3 tri[3], float maxFraction,
                                      CapsuleCastHit& hit) {
  const btVector3 &a = tri[0], &b = tri[1], &c = tri[2];
  btVector3 n = (b - a).cross(c - a);
  const float nn = n.length2();
  if (nn < 1e-20f || !(radius > 0)) return CapsuleCastResult::Miss;
  n /= std::sqrt(nn);
  // The swept capsule is the hull of its spine's four end positions, rounded: if all four stay
  // further than the radius on one side of the triangle's plane, it never reaches the triangle.
  {
    const float d = (p0 - a).dot(n), ds = spine.dot(n), dm = motion.dot(n);
    const float lo = std::min({d, d + ds, d + dm, d + ds + dm});
    const float hi = std::max({d, d + ds, d + dm, d + ds + dm});
    if (lo > radius || hi < -radius) return CapsuleCastResult::Miss;
  }
  // A spine that already pierces the triangle lies deep inside the solid, out of reach of every
  // piece's own test.
  {
    const float d0 = (p0 - a).dot(n), d1 = d0 + spine.dot(n);
    if ((d0 <= 0 && d1 >= 0) || (d0 >= 0 && d1 <= 0)) {
      const btVector3 x = d0 == d1 ? p0 : p0 + spine * (d0 / (d0 - d1));
      bool inside = true;
      for (int i = 0; i < 3 && inside; ++i)
        inside = (tri[(i + 1) % 3] - tri[i]).cross(x - tri[i]).dot(n) >= 0;
      if (inside) return CapsuleCastResult::Overlap;
    }
  }
  Cast k;
  k.p0 = p0;
  k.spine = spine;
  k.motion = motion;
  k.r = radius;
  k.r2 = radius * radius;
  k.motion2 = motion.length2();
  k.best = maxFraction;
  if (k.motion2 < 1e-20f) return CapsuleCastResult::Miss;
  const btVector3 zero(0, 0, 0);
  const bool hasSpine = spine.length2() > 1e-12f;

  // The triangle itself (touched by the spine's start).
  const btVector3 face[3] = {a, b, c};
  k.Slab(face, n, Recover::Shift, zero);
  for (int i = 0; i < 3 && !k.overlap; ++i) {
    k.Sphere(tri[i], Recover::Shift, zero);
    k.Cylinder(tri[i], tri[(i + 1) % 3], Recover::Shift, zero);
  }
  if (hasSpine && !k.overlap) {
    // Its copy swept back along the spine (touched by the spine's end) ...
    const btVector3 back[3] = {a - spine, b - spine, c - spine};
    k.Slab(back, n, Recover::Shift, spine);
    for (int i = 0; i < 3 && !k.overlap; ++i) {
      k.Sphere(back[i], Recover::Shift, spine);
      k.Cylinder(back[i], back[(i + 1) % 3], Recover::Shift, spine);
      // ... the corners' sweeps (touched along the spine by a corner) ...
      k.Cylinder(tri[i], back[i], Recover::Fixed, tri[i]);
    }
    // ... and the edges' sweeps (an edge crossing the spine).
    for (int i = 0; i < 3 && !k.overlap; ++i) {
      const btVector3& e0 = tri[i];
      const btVector3& e1 = tri[(i + 1) % 3];
      btVector3 m = (e1 - e0).cross(-spine);
      const float mm = m.length2();
      if (mm < 1e-12f) continue;  // edge along the spine: its sweep is a line, covered above
      m /= std::sqrt(mm);
      const btVector3 band[4] = {e0, e1, e1 - spine, e0 - spine};
      const float before = k.best;
      k.Slab(band, m, Recover::Band, zero);
      if (k.best < before) {
        k.bandStart = e0;
        k.bandEdge = e1 - e0;
      }
    }
  }
  if (k.overlap) return CapsuleCastResult::Overlap;
  if (!k.found) return CapsuleCastResult::Miss;

  hit.fraction = k.best;
  hit.normal = k.normal;
  switch (k.recover) {
    case Recover::Shift: hit.point = k.core + k.shift; break;
    case Recover::Fixed: hit.point = k.shift; break;
    case Recover::Band: {
      // core - start = s * edge - u * spine; the triangle point is start + s * edge.
      const btVector3 rel = k.core - k.bandStart;
      const float ee = k.bandEdge.length2(), es = k.bandEdge.dot(spine), ss = spine.length2();
      const float re = rel.dot(k.bandEdge), rs = rel.dot(spine);
      const float det = ee * ss - es * es;
      float s = det > 1e-20f ? (re * ss - rs * es) / det : 0.0f;
      s = std::clamp(s, 0.0f, 1.0f);
      hit.point = k.bandStart + k.bandEdge * s;
      break;
    }
  }
  return CapsuleCastResult::Hit;
}

}  // namespace vk
