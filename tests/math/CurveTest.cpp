#include <gtest/gtest.h>

#include <limits>

#include "platform/math/Curve.h"

namespace vk {
namespace {

TEST(Curve, SlopeCurveWithFlatTangents) {
  // Speed multiplier by slope angle: full speed up to level ground, none at a wall.
  Curve slope{{-90, 1}, {0, 1}, {90, 0}};
  const float cases[][2] = {{0, 1},     {90, 0},  {45, 0.5f}, {200, 0}, {-200, 1}, {-45, 1},
                            {22.5f, 0.84375f}, {67.5f, 0.15625f}, {-90, 1}};
  for (const auto& c : cases) EXPECT_NEAR(slope.Evaluate(c[0]), c[1], 1e-5f) << "t=" << c[0];
  // Flat tangents: the curve is monotonic between the keys and never leaves [0, 1].
  float previous = 2;
  for (float t = 0; t <= 90; t += 0.5f) {
    float v = slope.Evaluate(t);
    EXPECT_LE(v, previous + 1e-6f) << t;
    EXPECT_GE(v, 0.0f);
    previous = v;
  }
}

TEST(Curve, EmptySingleAndOutOfRange) {
  Curve empty;
  EXPECT_EQ(empty.Evaluate(0), 0.0f);
  EXPECT_EQ(empty.Evaluate(123), 0.0f);
  Curve one{{5, 3}};
  EXPECT_EQ(one.Evaluate(-100), 3.0f);
  EXPECT_EQ(one.Evaluate(5), 3.0f);
  EXPECT_EQ(one.Evaluate(100), 3.0f);
  Curve two{{0, 2}, {1, 4}};
  EXPECT_EQ(two.Evaluate(std::numeric_limits<float>::quiet_NaN()), 2.0f);
  EXPECT_EQ(two.Evaluate(std::numeric_limits<float>::infinity()), 4.0f);
  EXPECT_EQ(two.Evaluate(-std::numeric_limits<float>::infinity()), 2.0f);
}

TEST(Curve, TangentsShapeTheHermiteSegment) {
  // Slope 1 at both ends of a segment rising by 1 over 1: exactly the straight line.
  Curve line{{0, 0, 1, 1}, {1, 1, 1, 1}};
  for (float t : {0.1f, 0.25f, 0.5f, 0.9f}) EXPECT_NEAR(line.Evaluate(t), t, 1e-6f) << t;
  // A steep outgoing tangent overshoots the flat curve early in the segment.
  Curve steep{{0, 0, 0, 4}, {2, 1, 0, 0}};
  Curve flat{{0, 0}, {2, 1}};
  EXPECT_GT(steep.Evaluate(0.5f), flat.Evaluate(0.5f));
  // h10 * dt * m0 at s = 0.25, dt = 2, m0 = 4: 0.140625 * 8 = 1.125, plus 0.15625 from the flat term.
  EXPECT_NEAR(steep.Evaluate(0.5f), 1.125f + 0.15625f, 1e-5f);
}

TEST(Curve, KeysStaySortedAndDuplicateTimesAreRefused) {
  Curve c{{10, 1}, {-5, 2}, {3, 3}, {3, 99}};
  ASSERT_EQ(c.KeyCount(), 3);
  EXPECT_EQ(c.Keys()[0].time, -5);
  EXPECT_EQ(c.Keys()[1].time, 3);
  EXPECT_EQ(c.Keys()[1].value, 3);  // the first key at t = 3 wins
  EXPECT_EQ(c.Keys()[2].time, 10);
  EXPECT_EQ(c.AddKey(0, 7), 1);
  EXPECT_EQ(c.AddKey(3, 8), -1);
  EXPECT_EQ(c.AddKey(std::numeric_limits<float>::quiet_NaN(), 8), -1);
  EXPECT_EQ(c.AddKey(20, 0), 4);
  EXPECT_EQ(c.KeyCount(), 5);
  EXPECT_EQ(c.Keys()[1].inTangent, 0.0f);
  EXPECT_EQ(c.Keys()[1].outTangent, 0.0f);
  EXPECT_FLOAT_EQ(c.Evaluate(0), 7);
  EXPECT_TRUE(c.RemoveKey(1));
  EXPECT_FALSE(c.RemoveKey(9));
  EXPECT_FALSE(c.RemoveKey(-1));
  EXPECT_EQ(c.KeyCount(), 4);
}

}  // namespace
}  // namespace vk
