/*
 * Solves ray hits on boxes and capsules exactly, in place of Bullet's approximate ones. HitShape
 * finds the shape that was struck and its world transform; RefineRayHit then takes the ray into
 * that shape's frame, runs the box or capsule test there in double precision and rotates the
 * normal back to world space. Rays that start inside a shape count as misses.
 */
#include "platform/physics/RayRefine.h"

#include <cmath>

#include "platform/physics/ColliderState.h"

namespace vk {

namespace {

// Double precision keeps the quadratics exact for long rays: a 1 km ray against a 0.5 m capsule
// would otherwise lose its answer to cancellation.
struct D3 {
  double x = 0, y = 0, z = 0;
  D3() = default;
  D3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
  explicit D3(const btVector3& v) : x(v.x()), y(v.y()), z(v.z()) {}
  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  D3 operator+(const D3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  D3 operator-(const D3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  D3 operator*(double s) const { return {x * s, y * s, z * s}; }
  double Dot(const D3& o) const { return x * o.x + y * o.y + z * o.z; }
  btVector3 ToBt() const { return btVector3(static_cast<btScalar>(x), static_cast<btScalar>(y), static_cast<btScalar>(z)); }
};

// Smallest t in [0, 1] where o + t d enters a sphere, or -1. An origin inside gives -1.
double EnterSphere(const D3& o, const D3& d, const D3& c, double r) {
  D3 oc = o - c;
  double a = d.Dot(d), b = 2 * oc.Dot(d), k = oc.Dot(oc) - r * r;
  // k <= 0 puts the origin in or on the sphere; a is 0 for a ray of no length, which would divide
  // by zero below.
  if (k <= 0 || a <= 0) return -1;
  double disc = b * b - 4 * a * k;
  if (disc < 0) return -1;
  // The smaller root is the entry. Starting 5 from the centre of a unit sphere with d 10 long
  // towards it: a = 100, b = -100, k = 24, disc = 400, so t = 0.4.
  double t = (-b - std::sqrt(disc)) / (2 * a);
  return t >= 0 && t <= 1 ? t : -1;
}

// Slab test: the ray is inside the box while it is between all three pairs of faces, so the latest
// entry and the earliest exit bound the hit. With half extent 1, o.x = -5 and d.x = 10, the X slab
// spans 0.4 to 0.6 and the normal is -X.
bool Box(const btBoxShape& box, const D3& o, const D3& d, double& t, D3& n) {
  const D3 h(box.getHalfExtentsWithMargin());
  double tEnter = 0, tExit = 1;
  int axis = -1;
  double sign = 0;
  bool inside = true;
  for (int i = 0; i < 3; ++i) {
    if (o[i] < -h[i] || o[i] > h[i]) inside = false;
    // Parallel to this pair of faces: the division would blow up, and the ray is either between
    // them all along or misses.
    if (std::fabs(d[i]) < 1e-15) {
      if (o[i] < -h[i] || o[i] > h[i]) return false;
      continue;
    }
    double t0 = (-h[i] - o[i]) / d[i], t1 = (h[i] - o[i]) / d[i];
    double s = -1;
    // Travelling towards negative, the ray enters through the positive face, so the normal's sign
    // flips with the swap.
    if (t0 > t1) {
      std::swap(t0, t1);
      s = 1;
    }
    if (t0 > tEnter) {
      tEnter = t0;
      axis = i;
      sign = s;
    }
    if (t1 < tExit) tExit = t1;
    if (tEnter > tExit) return false;
  }
  if (inside || axis < 0) return false;
  t = tEnter;
  n = D3();
  n[axis] = sign;
  return true;
}

bool Capsule(const btCapsuleShape& capsule, const D3& o, const D3& d, double& t, D3& n) {
  const int up = capsule.getUpAxis();
  const double r = capsule.getRadius(), hh = capsule.getHalfHeight();
  D3 axis;
  axis[up] = 1;
  double best = -1;
  D3 bestNormal;
  // The side of the cylinder between the two cap centres.
  D3 op = o - axis * o[up], dp = d - axis * d[up];
  // Quadratic for the infinite cylinder, with the part along the axis removed from the ray. a near
  // 0 means the ray runs along the axis, where only the caps can be hit.
  double a = dp.Dot(dp), b = 2 * op.Dot(dp), k = op.Dot(op) - r * r;
  if (k <= 0 && std::fabs(o[up]) <= hh) return false;  // starts inside
  if (a > 1e-18 && k > 0) {
    double disc = b * b - 4 * a * k;
    if (disc >= 0) {
      double tc = (-b - std::sqrt(disc)) / (2 * a);
      D3 p = o + d * tc;
      // Beyond the cap centres the cylinder is not part of the capsule; the caps decide there.
      if (tc >= 0 && tc <= 1 && std::fabs(p[up]) <= hh) {
        best = tc;
        bestNormal = (p - axis * p[up]) * (1 / r);
      }
    }
  }
  // The two caps.
  for (double s : {-1.0, 1.0}) {
    D3 c = axis * (s * hh);
    D3 oc = o - c;
    if (oc.Dot(oc) <= r * r) return false;  // starts inside a cap
    double ts = EnterSphere(o, d, c, r);
    // Whole spheres can be tested because their buried halves lie within the cylinder: a ray
    // reaching one has already crossed the side at a smaller t.
    if (ts >= 0 && (best < 0 || ts < best)) {
      best = ts;
      bestNormal = (o + d * ts - c) * (1 / r);
    }
  }
  if (best < 0) return false;
  t = best;
  n = bestNormal;
  return true;
}

}  // namespace

bool RefineRayHit(const btCollisionShape& shape, const btTransform& transform, const btVector3& from,
                  const btVector3& to, bool& hit, btScalar& fraction, btVector3& normal) {
  const int type = shape.getShapeType();
  // False means the shape is not handled and the outputs are untouched, so ExactRayHit keeps
  // Bullet's result. A miss on a handled shape returns true with hit false.
  if (type != BOX_SHAPE_PROXYTYPE && type != CAPSULE_SHAPE_PROXYTYPE) return false;
  // Into the shape's frame: rotate the offsets in double, so nothing large is subtracted in float.
  const btMatrix3x3 basis = transform.getBasis().transpose();
  const D3 rel = D3(from) - D3(transform.getOrigin());
  // Left unnormalised, so t comes out directly as the fraction along from..to.
  const D3 seg = D3(to) - D3(from);
  D3 o, d;
  for (int i = 0; i < 3; ++i) {
    const btVector3 row = basis.getRow(i);
    o[i] = row.x() * rel.x + row.y() * rel.y + row.z() * rel.z;
    d[i] = row.x() * seg.x + row.y() * seg.y + row.z() * seg.z;
  }
  double t = 0;
  D3 n;
  hit = type == BOX_SHAPE_PROXYTYPE ? Box(static_cast<const btBoxShape&>(shape), o, d, t, n)
                                    : Capsule(static_cast<const btCapsuleShape&>(shape), o, d, t, n);
  if (hit) {
    fraction = static_cast<btScalar>(t);
    normal = (transform.getBasis() * n.ToBt()).normalized();
  }
  return true;
}

bool HitShape(const btCollisionObject* object, int childIndex, const btCollisionShape*& shape, btTransform& transform) {
  if (object->getUserIndex() == kKindBody) {
    auto* compound = static_cast<const btCompoundShape*>(object->getCollisionShape());
    // Without a valid child index there is no telling which shape was struck, and the caller falls
    // back to Bullet's hit.
    if (childIndex < 0 || childIndex >= compound->getNumChildShapes()) return false;
    shape = compound->getChildShape(childIndex);
    transform = object->getWorldTransform() * compound->getChildTransform(childIndex);
    return true;
  }
  // Other objects are taken as a single shape, so childIndex plays no part.
  shape = object->getCollisionShape();
  transform = object->getWorldTransform();
  return shape != nullptr;
}

}  // namespace vk
