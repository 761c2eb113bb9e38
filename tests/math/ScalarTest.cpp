/*
 * Pins the scalar helpers with tables and single checks whose expected values are worked out by
 * hand. Interpolation, wrapping and angle functions are probed at their edges: t outside 0 to 1,
 * empty or reversed ranges, negative inputs and exact multiples of the wrap length. Angles are in
 * degrees. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/math/Scalar.h"

namespace vk::math {
namespace {

struct LerpCase {
  float a, b, t, clamped, unclamped;
};

TEST(Scalar, LerpClampsTButLerpUnclampedExtrapolates) {
  const LerpCase cases[] = {
      {0, 10, 0.5f, 5, 5},   {0, 10, -1, 0, -10},   {0, 10, 2, 10, 20},
      {10, 0, 0.25f, 7.5f, 7.5f}, {-4, 4, 1.5f, 4, 8}, {3, 3, 7, 3, 3},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(Lerp(c.a, c.b, c.t), c.clamped) << c.a << ".." << c.b << " t=" << c.t;
    EXPECT_FLOAT_EQ(LerpUnclamped(c.a, c.b, c.t), c.unclamped) << c.a << ".." << c.b << " t=" << c.t;
  }
}

// A reversed range still works because both differences change sign: (15 - 20) / (10 - 20) = 0.5.
// Equal ends would divide by zero, so the answer there is 0 whatever the value.
TEST(Scalar, InverseLerpIsClampedAndGuardsAnEmptyRange) {
  EXPECT_FLOAT_EQ(InverseLerp(10, 20, 15), 0.5f);
  EXPECT_FLOAT_EQ(InverseLerp(20, 10, 15), 0.5f);
  EXPECT_FLOAT_EQ(InverseLerp(10, 20, 30), 1.0f);
  EXPECT_FLOAT_EQ(InverseLerp(10, 20, 0), 0.0f);
  EXPECT_FLOAT_EQ(InverseLerp(5, 5, 5), 0.0f);
  EXPECT_FLOAT_EQ(InverseLerp(5, 5, 100), 0.0f);
}

TEST(Scalar, RepeatWrapsIntoHalfOpenRange) {
  const float cases[][3] = {{370, 360, 10}, {-10, 360, 350}, {360, 360, 0}, {720, 360, 0},
                            {5.5f, 2, 1.5f}, {-0.5f, 2, 1.5f}, {0, 3, 0}};
  for (const auto& c : cases) EXPECT_NEAR(Repeat(c[0], c[1]), c[2], 1e-4f) << c[0] << " mod " << c[1];
  // A tiny negative value must not come back as the length itself.
  float r = Repeat(-1e-9f, 360.0f);
  // -1e-9 + 360 rounds to exactly 360 in a float, so adding the length once is not enough to stay
  // below it.
  EXPECT_GE(r, 0.0f);
  EXPECT_LT(r, 360.0f);
}

TEST(Scalar, DeltaAngleTakesTheShortWayInMinus180To180) {
  // A half turn reports +180, not -180. Whole turns drop out: 720 to 30 is the same as 0 to 30.
  const float cases[][3] = {{0, 90, 90},    {0, 270, -90},  {350, 10, 20}, {10, 350, -20},
                            {0, 180, 180},  {720, 30, 30},  {-30, 30, 60}, {90, 90, 0}};
  for (const auto& c : cases) EXPECT_NEAR(DeltaAngle(c[0], c[1]), c[2], 1e-4f) << c[0] << " -> " << c[1];
}

TEST(Scalar, LerpAngleCrossesZeroTheShortWay) {
  // Halfway along the 20 degree arc from 350 is 360, which Repeat folds back to 0.
  EXPECT_NEAR(Repeat(LerpAngle(350, 10, 0.5f), 360), 0.0f, 1e-4f);
  EXPECT_NEAR(LerpAngle(10, 350, 0.5f), 0.0f, 1e-4f);
  EXPECT_NEAR(LerpAngle(0, 90, 2.0f), 90.0f, 1e-4f);  // t clamped
}

TEST(Scalar, MoveTowardsNeverOvershoots) {
  EXPECT_FLOAT_EQ(MoveTowards(0, 10, 3), 3);
  EXPECT_FLOAT_EQ(MoveTowards(0, 10, 30), 10);
  EXPECT_FLOAT_EQ(MoveTowards(10, 0, 3), 7);
  EXPECT_FLOAT_EQ(MoveTowards(5, 5, 1), 5);
}

TEST(Scalar, ApproximatelyUsesRelativeToleranceWithAnAbsoluteFloor) {
  EXPECT_TRUE(Approximately(1.0f, 1.0f + 1e-7f));
  EXPECT_FALSE(Approximately(1.0f, 1.001f));
  EXPECT_TRUE(Approximately(0.0f, 1e-6f));
  EXPECT_FALSE(Approximately(0.0f, 1e-4f));
  EXPECT_TRUE(Approximately(1e6f, 1e6f + 0.5f));  // relative: 1e-6 of 1e6 is 1
  EXPECT_FALSE(Approximately(1e6f, 1e6f + 2.0f));
}

TEST(Scalar, SignClampSmoothStepAndIsFinite) {
  // Zero counts as positive, so the result here is 1 and not 0.
  EXPECT_EQ(Sign(0.0f), 1.0f);
  EXPECT_EQ(Sign(-0.001f), -1.0f);
  EXPECT_EQ(Sign(3.0f), 1.0f);
  EXPECT_EQ(Clamp(5, 0, 3), 3);
  EXPECT_EQ(Clamp(-5, 0, 3), 0);
  EXPECT_FLOAT_EQ(Clamp01(1.5f), 1.0f);
  EXPECT_FLOAT_EQ(SmoothStep(0, 10, 0.5f), 5.0f);
  EXPECT_FLOAT_EQ(SmoothStep(0, 10, 0.25f), 10.0f * 0.15625f);  // 3t^2 - 2t^3
  EXPECT_FLOAT_EQ(SmoothStep(0, 10, 4.0f), 10.0f);
  EXPECT_TRUE(IsFinite(1.0f));
  EXPECT_FALSE(IsFinite(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_FALSE(IsFinite(std::numeric_limits<float>::infinity()));
  EXPECT_NEAR(90.0f * kDeg2Rad, kPi / 2, 1e-6f);
  EXPECT_NEAR(kPi * kRad2Deg, 180.0f, 1e-4f);
}

}  // namespace
}  // namespace vk::math
