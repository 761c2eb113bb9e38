/*
 * Checks an axis-aligned box and the ray that is cast against it. The box is built from a centre
 * and half sizes or from two corners, then grown, queried for points, and tested against other
 * boxes and rays. Its faces belong to it, both for points and for touching boxes. Ray hits are
 * returned as an optional distance, which relies on the ray normalising its direction when it is
 * built.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/math/Bounds.h"
#include "platform/math/MathOstream.h"
#include "platform/math/Ray.h"

namespace vk {
namespace {

TEST(Bounds, MinMaxContainsAndEncapsulate) {
  Bounds b{{1, 2, 3}, {1, 1, 1}};
  EXPECT_EQ(b.Min(), (Vector3{0, 1, 2}));
  EXPECT_EQ(b.Max(), (Vector3{2, 3, 4}));
  EXPECT_EQ(b.Size(), (Vector3{2, 2, 2}));
  struct Case {
    Vector3 p;
    bool inside;
  };
  const Case cases[] = {{{1, 2, 3}, true}, {{0, 1, 2}, true}, {{2, 3, 4}, true}, {{2.01f, 2, 3}, false},
                        {{1, 0.99f, 3}, false}, {{1, 2, 4.5f}, false}};
  for (const auto& c : cases) EXPECT_EQ(b.Contains(c.p), c.inside) << c.p;
  // Only x lies outside, so just the maximum moves from 2 to 5 and the other sides stay put.
  b.Encapsulate(Vector3{5, 2, 3});
  EXPECT_EQ(b.Min(), (Vector3{0, 1, 2}));
  EXPECT_EQ(b.Max(), (Vector3{5, 3, 4}));
  b.Encapsulate(Bounds::FromMinMax({-1, -1, -1}, {0, 0, 0}));
  EXPECT_EQ(b.Min(), (Vector3{-1, -1, -1}));
  EXPECT_EQ(b.Max(), (Vector3{5, 3, 4}));
  // The amount is added to the full size, so each side moves by half of it: the minimum goes from
  // -1 to -2 and the maximum x from 5 to 6.
  b.Expand(2);
  EXPECT_EQ(b.Min(), (Vector3{-2, -2, -2}));
  EXPECT_EQ(b.ClosestPoint({10, 0, 0}), (Vector3{6, 0, 0}));
  // The nearest point is (6, 0, 0), 4 away, so the squared distance is 16. A point inside gives 0.
  EXPECT_FLOAT_EQ(b.SqrDistance({10, 0, 0}), 16.0f);
  EXPECT_EQ(b.SqrDistance({0, 0, 0}), 0.0f);
}

TEST(Bounds, IntersectsIncludingTouchingFaces) {
  Bounds a = Bounds::FromMinMax({0, 0, 0}, {1, 1, 1});
  struct Case {
    Bounds other;
    bool hit;
  };
  const Case cases[] = {
      {Bounds::FromMinMax({0.5f, 0.5f, 0.5f}, {2, 2, 2}), true},
      {Bounds::FromMinMax({1, 0, 0}, {2, 1, 1}), true},  // shares a face
      {Bounds::FromMinMax({1.1f, 0, 0}, {2, 1, 1}), false},
      {Bounds::FromMinMax({0, 0, -3}, {1, 1, -0.1f}), false},
      {Bounds::FromMinMax({-5, -5, -5}, {5, 5, 5}), true},  // contains a
  };
  for (const auto& c : cases) {
    EXPECT_EQ(a.Intersects(c.other), c.hit) << c.other;
    // Asking the other way round must give the same answer, also when one box contains the other.
    EXPECT_EQ(c.other.Intersects(a), c.hit) << c.other;
  }
}

TEST(Bounds, IntersectRay) {
  Bounds box = Bounds::FromMinMax({-1, -1, 4}, {1, 1, 6});
  auto hit = box.IntersectRay(Ray{{0, 0, 0}, {0, 0, 3}});
  ASSERT_TRUE(hit.has_value());
  // The direction had length 3; the result is 4 and not 4/3 because it is a distance along the
  // unit direction.
  EXPECT_FLOAT_EQ(*hit, 4.0f);
  EXPECT_FALSE(box.IntersectRay(Ray{{0, 0, 0}, {0, 0, -1}}).has_value());  // pointing away
  EXPECT_FALSE(box.IntersectRay(Ray{{0, 2, 0}, {0, 0, 1}}).has_value());   // parallel, outside
  auto inside = box.IntersectRay(Ray{{0, 0, 5}, {1, 0, 0}});
  ASSERT_TRUE(inside.has_value());
  // A ray starting inside reports 0, not the distance to the face where it leaves.
  EXPECT_EQ(*inside, 0.0f);
  // The ray passes z = 4 after sqrt(2) but reaches x = -1 only after 2 * sqrt(2), at z = 5. It is
  // inside once both are passed, so the later crossing counts.
  auto diagonal = box.IntersectRay(Ray{{-3, 0, 3}, {1, 0, 1}});
  ASSERT_TRUE(diagonal.has_value());
  EXPECT_NEAR(*diagonal, 2 * std::sqrt(2.0f), 1e-5f);  // enters through the x = -1 face
}

TEST(Ray, DirectionIsNormalisedAndGetPointWalksAlongIt) {
  Ray r{{1, 2, 3}, {0, 0, 10}};
  EXPECT_EQ(r.direction, Vector3::Forward());
  EXPECT_EQ(r.GetPoint(0), (Vector3{1, 2, 3}));
  // The length of 10 is dropped at construction, so 2.5 moves z from 3 to 5.5 and not to 28.
  EXPECT_EQ(r.GetPoint(2.5f), (Vector3{1, 2, 5.5f}));
  EXPECT_EQ(r.GetPoint(-1), (Vector3{1, 2, 2}));
  EXPECT_EQ(Ray{}.direction, Vector3::Forward());
}

}  // namespace
}  // namespace vk
