// The closed-form capsule / triangle sweep against an independent measure: the exact distance
// between the capsule's spine and the triangle along the motion. At the reported fraction the
// capsule must just touch (distance = radius), never before; a miss must never come closer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/physics/CapsuleTriangleCast.h"
#include "platform/random/Random.h"

namespace vk {
namespace {

btVector3 ClosestOnSegment(const btVector3& p, const btVector3& a, const btVector3& b) {
  btVector3 ab = b - a;
  float l = ab.length2();
  float t = l > 0 ? std::clamp((p - a).dot(ab) / l, 0.0f, 1.0f) : 0.0f;
  return a + ab * t;
}

double PointTriangle(const btVector3& p, const btVector3 tri[3]) {
  btVector3 n = (tri[1] - tri[0]).cross(tri[2] - tri[0]).normalized();
  btVector3 q = p - n * (p - tri[0]).dot(n);
  bool inside = true;
  for (int i = 0; i < 3; ++i)
    if ((tri[(i + 1) % 3] - tri[i]).cross(q - tri[i]).dot(n) < 0) inside = false;
  if (inside) return std::fabs((p - tri[0]).dot(n));
  double best = 1e30;
  for (int i = 0; i < 3; ++i) best = std::min<double>(best, (p - ClosestOnSegment(p, tri[i], tri[(i + 1) % 3])).length());
  return best;
}

// Segment to segment by dense search on one and exact projection on the other, refined.
double SegmentSegment(const btVector3& a0, const btVector3& a1, const btVector3& b0, const btVector3& b1) {
  auto at = [&](double s) {
    btVector3 p = a0 + (a1 - a0) * static_cast<float>(s);
    return static_cast<double>((p - ClosestOnSegment(p, b0, b1)).length());
  };
  // The distance along one segment to the closest point of another is convex: ternary search.
  double lo = 0, hi = 1;
  for (int i = 0; i < 50; ++i) {
    double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
    if (at(m1) < at(m2)) hi = m2;
    else lo = m1;
  }
  return std::min({at(lo), at(0), at(1)});
}

double SegmentTriangle(const btVector3& s0, const btVector3& s1, const btVector3 tri[3]) {
  btVector3 n = (tri[1] - tri[0]).cross(tri[2] - tri[0]).normalized();
  float d0 = (s0 - tri[0]).dot(n), d1 = (s1 - tri[0]).dot(n);
  if (d0 * d1 <= 0 && d0 != d1) {  // crosses the plane: inside the triangle there?
    btVector3 x = s0 + (s1 - s0) * (d0 / (d0 - d1));
    if (PointTriangle(x, tri) < 1e-6) return 0;
  }
  double best = std::min(PointTriangle(s0, tri), PointTriangle(s1, tri));
  for (int i = 0; i < 3; ++i) best = std::min(best, SegmentSegment(s0, s1, tri[i], tri[(i + 1) % 3]));
  return best;
}

TEST(CapsuleTriangleCast, TouchesExactlyAtTheReportedFractionAndNeverBefore) {
  Random random(77);
  auto v = [&](float r) { return btVector3(random.Range(-r, r), random.Range(-r, r), random.Range(-r, r)); };
  int hits = 0, misses = 0, overlaps = 0;
  for (int i = 0; i < 1500; ++i) {
    btVector3 tri[3] = {v(2), v(2), v(2)};
    if ((tri[1] - tri[0]).cross(tri[2] - tri[0]).length() < 0.2f) continue;
    const float radius = random.Range(0.05f, 0.6f);
    const bool sphere = i % 4 == 0;
    const btVector3 spine = sphere ? btVector3(0, 0, 0) : v(1.2f);
    const btVector3 start = v(4);
    const btVector3 motion = -start + v(1.5f);  // mostly towards the triangle
    CapsuleCastHit hit;
    const auto result = CastCapsuleTriangle(start, spine, radius, motion, tri, 1.0f, hit);
    auto distanceAt = [&](double t) {
      btVector3 p = start + motion * static_cast<float>(t);
      return SegmentTriangle(p, p + spine, tri);
    };
    if (result == CapsuleCastResult::Overlap) {
      ++overlaps;
      EXPECT_LT(distanceAt(0), radius + 1e-4) << i;
      continue;
    }
    // Before the reported fraction (or along the whole motion for a miss) it never touches.
    const double end = result == CapsuleCastResult::Hit ? hit.fraction : 1.0;
    for (int k = 0; k < 64; ++k) {
      double t = end * k / 64.0;
      ASSERT_GT(distanceAt(t), radius - 2e-4) << "case " << i << " t " << t << " of " << end;
    }
    if (result == CapsuleCastResult::Miss) {
      ++misses;
      continue;
    }
    ++hits;
    EXPECT_NEAR(distanceAt(hit.fraction), radius, 2e-4) << i;
    // The point lies on the triangle, one radius from the spine, and the normal points from it
    // towards the capsule, against the motion.
    btVector3 p = start + motion * hit.fraction;
    EXPECT_LT(PointTriangle(hit.point, tri), 1e-4) << i;
    EXPECT_NEAR((hit.point - ClosestOnSegment(hit.point, p, p + spine)).length(), radius, 2e-4) << i;
    EXPECT_NEAR(hit.normal.length(), 1.0f, 1e-4f) << i;
    EXPECT_LT(hit.normal.dot(motion), 0.0f) << i;
    EXPECT_GT((ClosestOnSegment(hit.point, p, p + spine) - hit.point).dot(hit.normal), radius - 2e-4) << i;
  }
  // Every outcome was exercised in numbers.
  EXPECT_GT(hits, 250);
  EXPECT_GT(misses, 150);
  EXPECT_GT(overlaps, 10);
}

TEST(CapsuleTriangleCast, StopsAtTheGivenFractionAndSeesBothSides) {
  const btVector3 tri[3] = {btVector3(-1, 0, -1), btVector3(-1, 0, 1), btVector3(1, 0, 0)};
  CapsuleCastHit hit;
  // Falling onto the face from above, and rising into it from below.
  ASSERT_EQ(CastCapsuleTriangle({0, 2, 0}, {0, 1, 0}, 0.5f, {0, -3, 0}, tri, 1.0f, hit), CapsuleCastResult::Hit);
  EXPECT_NEAR(hit.fraction, 0.5f, 1e-6f);
  EXPECT_NEAR(hit.normal.y(), 1.0f, 1e-6f);
  ASSERT_EQ(CastCapsuleTriangle({0, -3, 0}, {0, 1, 0}, 0.5f, {0, 4, 0}, tri, 1.0f, hit), CapsuleCastResult::Hit);
  EXPECT_NEAR(hit.fraction, 0.375f, 1e-6f);
  EXPECT_NEAR(hit.normal.y(), -1.0f, 1e-6f);
  // A contact beyond the fraction already found is not reported; moving away is never a hit.
  EXPECT_EQ(CastCapsuleTriangle({0, 2, 0}, {0, 1, 0}, 0.5f, {0, -3, 0}, tri, 0.4f, hit), CapsuleCastResult::Miss);
  EXPECT_EQ(CastCapsuleTriangle({0, 2, 0}, {0, 1, 0}, 0.5f, {0, 3, 0}, tri, 1.0f, hit), CapsuleCastResult::Miss);
}

}  // namespace
}  // namespace vk
