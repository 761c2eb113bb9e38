/*
 * Checks the 2, 3 and 4 component vectors against hand-worked results, mostly through tables of
 * inputs and expected values. The first test fixes how far apart two vectors may be and still
 * compare equal, and the later EXPECT_EQ checks on vectors lean on that tolerance, so loosening
 * operator== would weaken them too. Vector3 gets the full treatment; Vector2 and Vector4 are
 * checked for following the same conventions on clamping, tiny lengths and equality. Failing rows
 * print their inputs through the stream operators.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/math/MathOstream.h"
#include "platform/math/Vector2.h"
#include "platform/math/Vector3.h"
#include "platform/math/Vector4.h"

namespace vk {
namespace {

// The limit applies to the squared length of the difference, about 1e-10, not to each component.
// An offset of 9e-6 gives 8.1e-11 and is equal, 2e-5 gives 4e-10 and is not, and two components of
// 8e-6 fail together although either alone would pass.
TEST(Vector3, EqualityIsApproximateAtAboutOneHundredThousandth) {
  const Vector3 a{1, 2, 3};
  struct Case {
    Vector3 offset;
    bool equal;
  };
  const Case cases[] = {
      {{0, 0, 0}, true},      {{5e-6f, 0, 0}, true},  {{0, 0, -9e-6f}, true},
      {{2e-5f, 0, 0}, false}, {{0, 1e-4f, 0}, false}, {{8e-6f, 8e-6f, 0}, false},  // |d|^2 = 1.28e-10
  };
  for (const auto& c : cases) {
    EXPECT_EQ(a == a + c.offset, c.equal) << c.offset;
    EXPECT_EQ(a != a + c.offset, !c.equal) << c.offset;
  }
  // Near 1 a float can tell steps of about 1.2e-7 apart, so 1e-6 survives the addition: operator==
  // would ignore it, ExactlyEquals must not.
  EXPECT_FALSE(a.ExactlyEquals(a + Vector3{1e-6f, 0, 0}));
  EXPECT_TRUE(a.ExactlyEquals(Vector3{1, 2, 3}));
}

// Below a length of about 1e-5 the direction is treated as meaningless and the result is zero
// instead of a unit vector. Three components of 5e-6 are still under the limit, while 2e-5 is over
// it and scales up to length 1.
TEST(Vector3, NormalizedOfTinyVectorsIsZero) {
  struct Case {
    Vector3 v;
    Vector3 expected;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}},
      {{1e-6f, 0, 0}, {0, 0, 0}},
      {{5e-6f, 5e-6f, 5e-6f}, {0, 0, 0}},  // magnitude 8.7e-6
      {{2e-5f, 0, 0}, {1, 0, 0}},
      {{0, -3, 4}, {0, -0.6f, 0.8f}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.v.Normalized(), c.expected) << c.v;
    // The in-place form must agree with the copying one, including on the vectors that collapse to
    // zero.
    Vector3 w = c.v;
    w.Normalize();
    EXPECT_EQ(w, c.expected) << c.v;
  }
  EXPECT_EQ((Vector2{1e-6f, 0}).Normalized(), Vector2::Zero());
  EXPECT_EQ((Vector2{3, 4}).Normalized(), (Vector2{0.6f, 0.8f}));
}

// Right x Up gives Forward, and the other two rows follow by cycling the axes. Swapping the
// operands flips the sign, hence Up x Right gives Back.
TEST(Vector3, BasisAndCrossAreLeftHanded) {
  struct Case {
    Vector3 a, b, cross;
  };
  const Case cases[] = {
      {Vector3::Right(), Vector3::Up(), Vector3::Forward()},
      {Vector3::Up(), Vector3::Forward(), Vector3::Right()},
      {Vector3::Forward(), Vector3::Right(), Vector3::Up()},
      {Vector3::Up(), Vector3::Right(), Vector3::Back()},
  };
  for (const auto& c : cases) EXPECT_EQ(Vector3::Cross(c.a, c.b), c.cross) << c.a << " x " << c.b;
  EXPECT_EQ(Vector3::Left(), -Vector3::Right());
  EXPECT_EQ(Vector3::Down(), -Vector3::Up());
  EXPECT_EQ(Vector3::Back(), -Vector3::Forward());
  EXPECT_EQ(Vector3::One(), (Vector3{1, 1, 1}));
}

TEST(Vector3, ArithmeticIndexingAndComponentHelpers) {
  Vector3 v{1, 2, 3};
  EXPECT_EQ((v + Vector3{1, 1, 1}), (Vector3{2, 3, 4}));
  EXPECT_EQ((v - Vector3{1, 1, 1}), (Vector3{0, 1, 2}));
  EXPECT_EQ(v * 2.0f, (Vector3{2, 4, 6}));
  EXPECT_EQ(2.0f * v, (Vector3{2, 4, 6}));
  EXPECT_EQ(v / 2.0f, (Vector3{0.5f, 1, 1.5f}));
  EXPECT_EQ(-v, (Vector3{-1, -2, -3}));
  v[1] = 7;
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], 7);
  EXPECT_EQ(v[2], 3);
  // Continues from {1, 7, 3} left by the index write: adding gives {2, 7, 3}, doubling gives {4,
  // 14, 6}.
  v += Vector3{1, 0, 0};
  v *= 2.0f;
  EXPECT_EQ(v, (Vector3{4, 14, 6}));
  EXPECT_FLOAT_EQ(Vector3::Dot({1, 2, 3}, {4, -5, 6}), 12.0f);
  EXPECT_FLOAT_EQ((Vector3{2, 3, 6}).Magnitude(), 7.0f);
  EXPECT_FLOAT_EQ((Vector3{2, 3, 6}).SqrMagnitude(), 49.0f);
  EXPECT_FLOAT_EQ(Vector3::Distance({1, 1, 1}, {3, 4, 7}), 7.0f);
  EXPECT_EQ(Vector3::Scale({1, 2, 3}, {2, 0, -1}), (Vector3{2, 0, -3}));
  EXPECT_EQ(Vector3::Min({1, 5, -2}, {3, 0, -1}), (Vector3{1, 0, -2}));
  EXPECT_EQ(Vector3::Max({1, 5, -2}, {3, 0, -1}), (Vector3{3, 5, -1}));
  EXPECT_TRUE((Vector3{1, 2, 3}).IsFinite());
  // One bad component is enough to make the whole vector not finite, whether it is NaN or
  // infinity.
  EXPECT_FALSE((Vector3{1, std::numeric_limits<float>::quiet_NaN(), 3}).IsFinite());
  EXPECT_FALSE((Vector3{std::numeric_limits<float>::infinity(), 0, 0}).IsFinite());
}

TEST(Vector3, LerpClampsTAndLerpUnclampedDoesNot) {
  const Vector3 a{0, 0, 0}, b{10, -10, 2};
  struct Case {
    float t;
    Vector3 clamped, unclamped;
  };
  // At t = -1 the unclamped form steps a whole length backwards from a, and at t = 2 it lands a
  // whole length past b; the clamped form stops at the ends.
  const Case cases[] = {
      {0.5f, {5, -5, 1}, {5, -5, 1}},
      {-1.0f, a, {-10, 10, -2}},
      {2.0f, b, {20, -20, 4}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Vector3::Lerp(a, b, c.t), c.clamped) << "t=" << c.t;
    EXPECT_EQ(Vector3::LerpUnclamped(a, b, c.t), c.unclamped) << "t=" << c.t;
  }
  EXPECT_EQ(Vector2::Lerp(Vector2{0, 0}, Vector2{2, 4}, 3.0f), (Vector2{2, 4}));
  EXPECT_EQ(Vector2::Lerp(Vector2{0, 0}, Vector2{2, 4}, -3.0f), (Vector2{0, 0}));
  EXPECT_EQ(Vector4::Lerp({0, 0, 0, 0}, {1, 2, 3, 4}, 5.0f), (Vector4{1, 2, 3, 4}));
}

// Direction and length are interpolated separately: halfway between lengths 2 and 4 the result has
// length 3, pointing halfway round the arc. A zero vector has no direction to turn from, so that
// row falls back to a straight lerp.
TEST(Vector3, SlerpInterpolatesDirectionAndMagnitudeWithTClamped) {
  const float s = std::sqrt(0.5f);
  struct Case {
    Vector3 a, b;
    float t;
    Vector3 expected;
  };
  const Case cases[] = {
      {Vector3::Right(), Vector3::Forward(), 0.5f, {s, 0, s}},
      {Vector3::Right() * 2, Vector3::Forward() * 4, 0.5f, Vector3{s, 0, s} * 3},
      {Vector3::Up(), Vector3{1, 1, 0}.Normalized(), 2.0f, Vector3{1, 1, 0}.Normalized()},  // clamped to b
      {Vector3::Up(), Vector3::Right(), -1.0f, Vector3::Up()},                             // clamped to a
      {Vector3::Up() * 3, Vector3::Up(), 0.5f, Vector3::Up() * 2},                         // same direction
      {Vector3::Zero(), Vector3::Right() * 2, 0.5f, Vector3::Right()},                     // zero: plain lerp
  };
  for (const auto& c : cases) EXPECT_EQ(Vector3::Slerp(c.a, c.b, c.t), c.expected) << c.a << " -> " << c.b << " t=" << c.t;
  // Along the way the direction turns at constant rate.
  Vector3 third = Vector3::Slerp(Vector3::Right(), Vector3::Forward(), 1.0f / 3.0f);
  // A third of the 90 degree turn is 30. Normalizing a straight lerp would give about 26.6
  // instead, so this check tells the two apart.
  EXPECT_NEAR(Vector3::Angle(Vector3::Right(), third), 30.0f, 1e-3f);
}

// Opposite vectors do not define a plane to turn in, so any perpendicular will do as the midpoint.
// The test therefore checks only the right angle, the averaged length and the exact end, not which
// side is taken.
TEST(Vector3, SlerpOfOppositeVectorsPassesThroughAPerpendicular) {
  const Vector3 pairs[][2] = {{Vector3::Forward(), Vector3::Back()},
                              {Vector3::Right() * 2, Vector3::Left() * 4},
                              {Vector3::Up(), Vector3::Down()}};  // along the fallback axis
  for (const auto& p : pairs) {
    Vector3 mid = Vector3::Slerp(p[0], p[1], 0.5f);
    EXPECT_TRUE(mid.IsFinite()) << p[0];
    EXPECT_NEAR(Vector3::Dot(mid.Normalized(), p[0].Normalized()), 0.0f, 1e-5f) << p[0] << " mid " << mid;
    EXPECT_NEAR(mid.Magnitude(), (p[0].Magnitude() + p[1].Magnitude()) / 2, 1e-4f) << p[0];
    EXPECT_EQ(Vector3::Slerp(p[0], p[1], 1.0f), p[1]);
  }
}

TEST(Vector3, AnglesProjectionReflectionAndClamping) {
  struct AngleCase {
    Vector3 from, to;
    float angle, signedAboutUp;
  };
  // The sign is positive for a turn from Forward to Right about Up. A half turn has no side and is
  // expected as +180, and a zero vector yields 0 rather than NaN.
  const AngleCase angles[] = {
      {Vector3::Forward(), Vector3::Right(), 90, 90},
      {Vector3::Forward(), Vector3::Left(), 90, -90},
      {Vector3::Forward(), Vector3::Back(), 180, 180},
      {Vector3::Forward(), Vector3{1, 0, 1}, 45, 45},
      {Vector3::Forward(), Vector3::Forward() * 5, 0, 0},
      {Vector3::Zero(), Vector3::Right(), 0, 0},
  };
  for (const auto& c : angles) {
    EXPECT_NEAR(Vector3::Angle(c.from, c.to), c.angle, 1e-3f) << c.from << " " << c.to;
    EXPECT_NEAR(Vector3::SignedAngle(c.from, c.to, Vector3::Up()), c.signedAboutUp, 1e-3f) << c.from << " " << c.to;
  }
  // The length of the axis must cancel out: 8 / 4 = 2, times {0, 2, 0}, gives {0, 4, 0}. The plane
  // normal of length 7 below relies on the same rule.
  EXPECT_EQ(Vector3::Project({3, 4, 5}, {0, 2, 0}), (Vector3{0, 4, 0}));
  EXPECT_EQ(Vector3::Project({3, 4, 5}, Vector3::Zero()), Vector3::Zero());
  EXPECT_EQ(Vector3::ProjectOnPlane({3, 4, 5}, Vector3::Up() * 7), (Vector3{3, 0, 5}));
  EXPECT_EQ(Vector3::Reflect({1, -1, 0}, Vector3::Up()), (Vector3{1, 1, 0}));
  EXPECT_EQ(Vector3::ClampMagnitude({0, 6, 8}, 5), (Vector3{0, 3, 4}));
  EXPECT_EQ(Vector3::ClampMagnitude({0, 0.6f, 0.8f}, 5), (Vector3{0, 0.6f, 0.8f}));
  EXPECT_EQ(Vector2::ClampMagnitude({6, 8}, 5), (Vector2{3, 4}));
}

TEST(Vector3, MoveTowardsStepsByAtMostTheDistance) {
  EXPECT_EQ(Vector3::MoveTowards({0, 0, 0}, {10, 0, 0}, 3), (Vector3{3, 0, 0}));
  EXPECT_EQ(Vector3::MoveTowards({0, 0, 0}, {0, 3, 4}, 10), (Vector3{0, 3, 4}));
  // Already at the target, the distance is 0; dividing by it would give NaN, which compares
  // unequal.
  EXPECT_EQ(Vector3::MoveTowards({1, 1, 1}, {1, 1, 1}, 1), (Vector3{1, 1, 1}));
  EXPECT_EQ(Vector2::MoveTowards({0, 0}, {0, 10}, 4), (Vector2{0, 4}));
}

TEST(Vector2, BasicsMatchVector3Conventions) {
  EXPECT_FLOAT_EQ(Vector2::Dot({1, 2}, {3, 4}), 11.0f);
  EXPECT_FLOAT_EQ(Vector2::Distance({1, 1}, {4, 5}), 5.0f);
  EXPECT_FLOAT_EQ((Vector2{3, 4}).Magnitude(), 5.0f);
  EXPECT_EQ(Vector2::Up(), (Vector2{0, 1}));
  EXPECT_EQ(Vector2::Right(), (Vector2{1, 0}));
  EXPECT_EQ(Vector2::One(), (Vector2{1, 1}));
  EXPECT_NEAR(Vector2::Angle(Vector2::Right(), Vector2::Up()), 90.0f, 1e-4f);
  // In 2D a counterclockwise turn, from Right to Up, is the positive one.
  EXPECT_NEAR(Vector2::SignedAngle(Vector2::Right(), Vector2::Up()), 90.0f, 1e-4f);
  EXPECT_NEAR(Vector2::SignedAngle(Vector2::Up(), Vector2::Right()), -90.0f, 1e-4f);
  EXPECT_TRUE((Vector2{1, 0}) == (Vector2{1 + 5e-6f, 0}));
  EXPECT_FALSE((Vector2{1, 0}) == (Vector2{1 + 5e-5f, 0}));
  EXPECT_EQ((Vector3{1, 2, 3}).XZ(), (Vector2{1, 3}));
}

TEST(Vector4, NormalizeDotAndComponents) {
  EXPECT_EQ((Vector4{0, 3, 0, 4}).Normalized(), (Vector4{0, 0.6f, 0, 0.8f}));
  EXPECT_EQ((Vector4{1e-6f, 0, 0, 0}).Normalized(), Vector4::Zero());
  EXPECT_FLOAT_EQ(Vector4::Dot({1, 2, 3, 4}, {1, 1, 1, 1}), 10.0f);
  EXPECT_EQ(Vector4::FromVector3({1, 2, 3}, 1).XYZ(), (Vector3{1, 2, 3}));
  Vector4 v{1, 2, 3, 4};
  v[3] = 9;
  EXPECT_EQ(v.w, 9);
}

}  // namespace
}  // namespace vk
