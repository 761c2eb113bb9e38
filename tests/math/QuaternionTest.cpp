/*
 * Checks quaternion rotations and fixes their conventions: the sense of positive angles, the roll,
 * pitch, yaw order, and products that apply the right operand first. Angles are in degrees. Most
 * checks compare rotations, either through the tolerant, sign-blind equality or by turning vectors
 * and comparing those. Euler angles are read back and rebuilt into a rotation, because several
 * triples can describe the same one. Zero, parallel and opposite inputs are covered too, where the
 * usual formulas would divide by zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/math/MathOstream.h"
#include "platform/math/Matrix4x4.h"
#include "platform/math/Quaternion.h"
#include "tests/math/MathExpect.h"

namespace vk {
namespace {

using test::ExpectNear;

// Seen from above with Forward at the top and Right on the right, a positive yaw turns clockwise,
// from Forward to Right. Positive pitch lowers the nose. Flipping one of these signs would mirror
// each rotation built from angles.
TEST(Quaternion, PositiveRotationsAreClockwiseLookingDownTheAxis) {
  struct Case {
    const char* name;
    Quaternion q;
    Vector3 v, expected;
  };
  const Case cases[] = {
      {"yaw +90 turns Forward to Right", Quaternion::Euler(0, 90, 0), Vector3::Forward(), Vector3::Right()},
      {"yaw +90 turns Right to Back", Quaternion::Euler(0, 90, 0), Vector3::Right(), Vector3::Back()},
      {"pitch +90 turns Forward to Down", Quaternion::Euler(90, 0, 0), Vector3::Forward(), Vector3::Down()},
      {"pitch +90 turns Up to Forward", Quaternion::Euler(90, 0, 0), Vector3::Up(), Vector3::Forward()},
      {"roll +90 turns Up to Left", Quaternion::Euler(0, 0, 90), Vector3::Up(), Vector3::Left()},
      {"roll +90 turns Right to Up", Quaternion::Euler(0, 0, 90), Vector3::Right(), Vector3::Up()},
      {"AngleAxis about Up", Quaternion::AngleAxis(90, Vector3::Up()), Vector3::Forward(), Vector3::Right()},
      {"AngleAxis about Right", Quaternion::AngleAxis(90, Vector3::Right()), Vector3::Forward(), Vector3::Down()},
      {"AngleAxis about Forward", Quaternion::AngleAxis(90, Vector3::Forward()), Vector3::Up(), Vector3::Left()},
      {"AngleAxis normalises its axis", Quaternion::AngleAxis(90, Vector3::Up() * 5), Vector3::Forward(),
       Vector3::Right()},
      {"yaw -90 turns Forward to Left", Quaternion::Euler(0, -90, 0), Vector3::Forward(), Vector3::Left()},
      {"pitch -30 looks up", Quaternion::Euler(-30, 0, 0), Vector3::Forward(),
       Vector3{0, 0.5f, std::sqrt(3.0f) / 2}},
  };
  for (const auto& c : cases) {
    // The comparison helper reports its own location on failure, so the trace is what tells which
    // case failed.
    SCOPED_TRACE(c.name);
    ExpectNear(c.q * c.v, c.expected);
  }
}

// The angles are in x, y, z order but are applied as z, x, y. The hand-picked cases give a
// different vector if two steps are swapped; the composed product then checks the same order for
// arbitrary angles.
TEST(Quaternion, EulerAppliesRollThenPitchThenYaw) {
  struct Case {
    Vector3 euler, v, expected;
  };
  const Case cases[] = {
      // Pitch first sends Forward down; yaw then leaves Down alone. (Yaw first would give Right.)
      {{90, 90, 0}, Vector3::Forward(), Vector3::Down()},
      // Roll first sends Up to Left; yaw then turns Left to Forward.
      {{0, 90, 90}, Vector3::Up(), Vector3::Forward()},
      // Roll first sends Up to Left; pitch leaves Left alone.
      {{90, 0, 90}, Vector3::Up(), Vector3::Left()},
  };
  for (const auto& c : cases) ExpectNear(Quaternion::Euler(c.euler) * c.v, c.expected);

  const Vector3 angles[] = {{10, 20, 30}, {-45, 170, 80}, {89, -120, 5}, {300, 45, 200}};
  for (Vector3 e : angles) {
    // The rightmost factor acts first, so roll stands last in the product and yaw first.
    Quaternion composed = Quaternion::AngleAxis(e.y, Vector3::Up()) * Quaternion::AngleAxis(e.x, Vector3::Right()) *
                          Quaternion::AngleAxis(e.z, Vector3::Forward());
    EXPECT_EQ(Quaternion::Euler(e), composed) << e;
    EXPECT_EQ(Quaternion::Euler(e.x, e.y, e.z), composed) << e;
  }
}

// Inputs outside the range come back wrapped: 450 reads as 90 and -100 as 260. Zero is allowed and
// 360 is not, so each direction has one reading.
TEST(Quaternion, EulerAnglesAreReportedIn0To360) {
  struct Case {
    Vector3 input, reported;
  };
  const Case cases[] = {
      {{-30, 0, 0}, {330, 0, 0}},   // looking up 30 degrees
      {{30, 0, 0}, {30, 0, 0}},     // looking down
      {{10, 20, 30}, {10, 20, 30}}, {{-10, -20, -30}, {350, 340, 330}},
      {{0, 360, 0}, {0, 0, 0}},     {{0, 450, 0}, {0, 90, 0}},
      {{0, -90, 0}, {0, 270, 0}},   {{0, 180, 0}, {0, 180, 0}},
      {{45, 190, -100}, {45, 190, 260}},
  };
  for (const auto& c : cases) {
    Vector3 e = Quaternion::Euler(c.input).EulerAngles();
    for (int i = 0; i < 3; ++i) {
      // Compare on the circle so 359.9999 and 0 count as the same reading.
      EXPECT_NEAR(math::DeltaAngle(e[i], c.reported[i]), 0.0f, 2e-3f) << "input " << c.input << " got " << e;
      EXPECT_GE(e[i], 0.0f) << c.input;
      EXPECT_LT(e[i], 360.0f) << c.input;
    }
  }
  // A hair below zero must read just under 360, never 360 itself.
  for (float tiny : {-1e-6f, -1e-5f, -1e-4f}) {
    // Floats just below 360 are about 0.00003 apart, so -0.000001 + 360 rounds to exactly 360. The
    // reported value has to be wrapped after such an addition too.
    Vector3 e = Quaternion::AngleAxis(tiny, Vector3::Up()).EulerAngles();
    EXPECT_LT(e.y, 360.0f);
    EXPECT_GE(e.y, 0.0f);
  }
}

TEST(Quaternion, EulerAnglesRoundTripForEveryNonGimbalOrientation) {
  // Pitch stops at 85 degrees either way to stay clear of gimbal lock, while yaw and roll run well
  // past a full turn.
  for (float x = -85; x <= 85; x += 17)
    for (float y = -180; y <= 360; y += 27)
      for (float z = -180; z <= 360; z += 31) {
        Quaternion q = Quaternion::Euler(x, y, z);
        Vector3 e = q.EulerAngles();
        // Compares the rebuilt rotation and not the angles, which may come back wrapped. The
        // assert stops at the first mismatch instead of reporting thousands.
        ASSERT_EQ(Quaternion::Euler(e), q) << "input (" << x << ", " << y << ", " << z << ") reported " << e;
      }
}

// With pitch at 90 or -90 degrees, yaw and roll turn about the same line, so only their
// combination is defined and the reported angles may differ from the input. Checking where Forward
// and Right end up is enough, as two axes determine the rotation. The tolerance is wider because
// precision drops near this pitch.
TEST(Quaternion, EulerAnglesAtGimbalLockStillDescribeTheSameRotation) {
  const Vector3 inputs[] = {{90, 30, 0}, {90, 30, 20}, {-90, 10, 50}, {270, 200, 0}};
  for (Vector3 in : inputs) {
    Quaternion q = Quaternion::Euler(in);
    Vector3 e = q.EulerAngles();
    EXPECT_TRUE(e.IsFinite()) << in;
    ExpectNear(Quaternion::Euler(e) * Vector3::Forward(), q * Vector3::Forward(), 2e-3f);
    ExpectNear(Quaternion::Euler(e) * Vector3::Right(), q * Vector3::Right(), 2e-3f);
  }
}

TEST(Quaternion, CompositionAppliesTheRightOperandFirst) {
  Quaternion yaw = Quaternion::Euler(0, 90, 0), pitch = Quaternion::Euler(90, 0, 0);
  // Pitch first turns Forward to Down, which yaw leaves alone. In the other order yaw turns
  // Forward to Right, which lies on the pitch axis and stays there.
  ExpectNear((yaw * pitch) * Vector3::Forward(), Vector3::Down());
  ExpectNear((pitch * yaw) * Vector3::Forward(), Vector3::Right());
  const Quaternion qs[] = {Quaternion::Euler(10, 20, 30), Quaternion::Euler(-70, 140, 5),
                           Quaternion::AngleAxis(33, {1, 2, 3})};
  const Vector3 v{0.3f, -2, 5};
  // The combined rotation must equal the two single ones for each ordered pair, including a
  // rotation with itself.
  for (Quaternion a : qs)
    for (Quaternion b : qs) ExpectNear((a * b) * v, a * (b * v));
}

// Vectors may be turned directly or through a matrix, and both ways have to agree or objects and
// their children would drift apart.
TEST(Quaternion, RotatingAVectorMatchesTheRotationMatrix) {
  const Quaternion qs[] = {Quaternion::Identity(), Quaternion::Euler(0, 90, 0), Quaternion::Euler(33, -71, 190),
                           Quaternion::AngleAxis(123, {1, -1, 2}), Quaternion::Euler(89, 0, 45)};
  const Vector3 vs[] = {Vector3::Forward(), Vector3::Up(), {1, 2, 3}, {-4, 0.5f, 7}};
  for (Quaternion q : qs) {
    Matrix4x4 m = Matrix4x4::Rotate(q);
    Matrix4x4 trs = Matrix4x4::TRS(Vector3::Zero(), q, Vector3::One());
    for (Vector3 v : vs) {
      ExpectNear(q * v, m.MultiplyVector(v));
      ExpectNear(q * v, trs.MultiplyPoint(v));
    }
  }
}

TEST(Quaternion, InverseUndoesTheRotation) {
  const Quaternion qs[] = {Quaternion::Euler(10, 20, 30), Quaternion::AngleAxis(-170, {0, 1, 1}),
                           Quaternion{0, 2, 0, 2}};  // not unit length: the inverse still divides by the norm
  for (Quaternion q : qs) {
    Quaternion unit = q.Normalized();
    EXPECT_EQ(unit * Quaternion::Inverse(unit), Quaternion::Identity());
    EXPECT_EQ(unit.Inverse() * unit, Quaternion::Identity());
    ExpectNear(unit.Inverse() * (unit * Vector3{1, 2, 3}), {1, 2, 3});
    // For (0, 2, 0, 2) the squared length is 8. A bare conjugate would give w = 8 here; dividing
    // by 8 brings it to 1.
    Quaternion p = q * Quaternion::Inverse(q);
    EXPECT_NEAR(p.w, 1.0f, 1e-5f) << q;
    EXPECT_NEAR(p.x * p.x + p.y * p.y + p.z * p.z, 0.0f, 1e-8f) << q;
  }
  // Zero length can't be divided by, so the result falls back to no rotation.
  EXPECT_EQ(Quaternion::Inverse({0, 0, 0, 0}), Quaternion::Identity());
}

// A quaternion and its negation describe the same rotation, so equality must accept both. The
// cut-off lies between 0.1 and 0.25 degrees. EXPECT_EQ in these tests thus can't see smaller
// errors; ExactlyEquals tells even 0.01 degrees apart.
TEST(Quaternion, EqualityIgnoresSignAndToleratesAboutATenthOfADegree) {
  Quaternion q = Quaternion::Euler(20, 40, 60);
  EXPECT_EQ(q, (Quaternion{-q.x, -q.y, -q.z, -q.w}));
  EXPECT_EQ(Quaternion::Identity(), Quaternion::AngleAxis(0.1f, Vector3::Up()));
  EXPECT_NE(Quaternion::Identity(), Quaternion::AngleAxis(0.25f, Vector3::Up()));
  EXPECT_NE(Quaternion::Identity(), Quaternion::AngleAxis(1, Vector3::Up()));
  EXPECT_FALSE(Quaternion::Identity().ExactlyEquals(Quaternion::AngleAxis(0.01f, Vector3::Up())));
  EXPECT_TRUE(Quaternion{}.ExactlyEquals(Quaternion::Identity()));
}

TEST(Quaternion, AngleAndAngleAxisRoundTrip) {
  EXPECT_NEAR(Quaternion::Angle(Quaternion::Identity(), Quaternion::Euler(0, 90, 0)), 90.0f, 1e-3f);
  // Measured the short way round, 10 and 350 are 20 degrees apart, not 340. The result never needs
  // to exceed 180.
  EXPECT_NEAR(Quaternion::Angle(Quaternion::Euler(0, 10, 0), Quaternion::Euler(0, 350, 0)), 20.0f, 1e-3f);
  EXPECT_NEAR(Quaternion::Angle(Quaternion::Identity(), Quaternion::Euler(0, 180, 0)), 180.0f, 1e-2f);
  // This has to be exactly 0, even though rounding can leave the dot product of equal rotations
  // slightly off 1.
  EXPECT_EQ(Quaternion::Angle(Quaternion::Euler(5, 6, 7), Quaternion::Euler(5, 6, 7)), 0.0f);

  struct Case {
    float angle;
    Vector3 axis;
  };
  const Case cases[] = {{90, Vector3::Up()}, {45, {1, 1, 0}}, {170, {0, -1, 2}}, {300, Vector3::Right()}};
  for (const auto& c : cases) {
    float angle;
    Vector3 axis;
    Quaternion::AngleAxis(c.angle, c.axis).ToAngleAxis(angle, axis);
    // An angle above 180 is kept with its axis: 300 about Right isn't turned into 60 about Left.
    EXPECT_NEAR(angle, c.angle, 1e-2f) << c.axis;
    ExpectNear(axis, c.axis.Normalized());
  }
  // Starting at -1 proves that the call writes the angle. No rotation has no axis of its own, so
  // Right is returned as a usable unit vector.
  float angle = -1;
  Vector3 axis;
  Quaternion::Identity().ToAngleAxis(angle, axis);
  EXPECT_EQ(angle, 0.0f);
  EXPECT_EQ(axis, Vector3::Right());
  // A zero axis can't be normalised and gives no rotation.
  EXPECT_EQ(Quaternion::AngleAxis(45, Vector3::Zero()), Quaternion::Identity());
}

TEST(Quaternion, LerpAndSlerpClampTAndTakeTheShortWay) {
  const Quaternion a = Quaternion::Identity(), b = Quaternion::Euler(0, 90, 0);
  struct Case {
    float t;
    float expectedYaw;
  };
  // The last two cases lie outside 0 to 1 and must stop at the ends.
  const Case cases[] = {{0, 0}, {0.5f, 45}, {1, 90}, {-1, 0}, {2, 90}};
  for (const auto& c : cases) {
    EXPECT_EQ(Quaternion::Slerp(a, b, c.t), Quaternion::Euler(0, c.expectedYaw, 0)) << "t=" << c.t;
    // Normalised lerp agrees at the ends and in the symmetric middle.
    EXPECT_EQ(Quaternion::Lerp(a, b, c.t), Quaternion::Euler(0, c.expectedYaw, 0)) << "t=" << c.t;
  }
  // Without clamping the turn continues at the same speed: twice 90 is 180, and -1 goes 90 degrees
  // the other way.
  EXPECT_EQ(Quaternion::SlerpUnclamped(a, b, 2.0f), Quaternion::Euler(0, 180, 0));
  EXPECT_EQ(Quaternion::SlerpUnclamped(a, b, -1.0f), Quaternion::Euler(0, -90, 0));
  // Extrapolated normalised lerp: a + 2(b - a) = (0, 2 sin45, 0, 2 cos45 - 1) → 2 atan(1.4142 / 0.4142).
  EXPECT_NEAR(Quaternion::Angle(a, Quaternion::LerpUnclamped(a, b, 2.0f)), 147.35f, 0.05f);
  // Slerp keeps constant angular speed; normalised lerp lags a little away from the middle.
  EXPECT_EQ(Quaternion::Slerp(a, b, 0.25f), Quaternion::Euler(0, 22.5f, 0));
  // Blending gives y = 0.25 * 0.7071 = 0.1768 and w = 0.75 + 0.1768 = 0.9268. Twice atan(0.1768 /
  // 0.9268) is 21.60 degrees, against 22.5 for slerp.
  EXPECT_NEAR(Quaternion::Angle(a, Quaternion::Lerp(a, b, 0.25f)), 21.60f, 0.05f);
  // 0 → 350 degrees goes the short way through -5, not +175.
  Quaternion far = Quaternion::Euler(0, 350, 0);
  // The half angle is 175 degrees, so w is negative and so is the dot product with the identity.
  // One operand has to be negated before blending, or the path takes the long way.
  EXPECT_EQ(Quaternion::Slerp(a, far, 0.5f), Quaternion::Euler(0, -5, 0));
  EXPECT_EQ(Quaternion::Lerp(a, far, 0.5f), Quaternion::Euler(0, -5, 0));
  // Same with the second operand given with the opposite sign.
  Quaternion negB{-b.x, -b.y, -b.z, -b.w};
  // Without the sign flip the midpoint would be a yaw of -135 degrees instead of 45.
  EXPECT_EQ(Quaternion::Slerp(a, negB, 0.5f), Quaternion::Euler(0, 45, 0));
  // Results are unit length.
  Quaternion r = Quaternion::Lerp(Quaternion::Euler(10, 0, 0), Quaternion::Euler(0, 170, 30), 0.3f);
  // A straight blend of two unit quaternions falls short of length 1, so lerp has to normalise at
  // the end.
  EXPECT_NEAR(Quaternion::Dot(r, r), 1.0f, 1e-5f);
}

// The third argument is the largest step in degrees. Of the 90 to go, 30 are taken; a step of 200
// stops at the target. When both are equal the remaining angle is 0, so the step can't be computed
// as a share of it.
TEST(Quaternion, RotateTowardsStepsWithoutOvershooting) {
  Quaternion from = Quaternion::Identity(), to = Quaternion::Euler(0, 90, 0);
  EXPECT_EQ(Quaternion::RotateTowards(from, to, 30), Quaternion::Euler(0, 30, 0));
  EXPECT_EQ(Quaternion::RotateTowards(from, to, 200), to);
  EXPECT_EQ(Quaternion::RotateTowards(to, to, 5), to);
}

TEST(Quaternion, LookRotation) {
  const float s = std::sqrt(0.5f);
  struct Case {
    const char* name;
    Vector3 forward, up;
    Quaternion expected;
  };
  // The forward vector needs no unit length. If it is parallel to up, their cross product vanishes
  // and another reference is needed; Up and Down cover both signs of that case. A zero forward
  // gives no direction at all and yields the identity.
  const Case cases[] = {
      {"Forward is identity", Vector3::Forward(), Vector3::Up(), Quaternion::Identity()},
      {"zero forward is identity", Vector3::Zero(), Vector3::Up(), Quaternion::Identity()},
      {"Right is yaw 90", Vector3::Right() * 3, Vector3::Up(), Quaternion::Euler(0, 90, 0)},
      {"Back is yaw 180", Vector3::Back(), Vector3::Up(), Quaternion::Euler(0, 180, 0)},
      {"Up (parallel to up) pitches up 90", Vector3::Up(), Vector3::Up(), Quaternion::Euler(-90, 0, 0)},
      {"Down pitches down 90", Vector3::Down(), Vector3::Up(), Quaternion::Euler(90, 0, 0)},
      {"up tilted sideways rolls", Vector3::Forward(), Vector3::Left(), Quaternion::Euler(0, 0, 90)},
      {"diagonal up-forward", {0, s, s}, Vector3::Up(), Quaternion::Euler(-45, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Quaternion q = Quaternion::LookRotation(c.forward, c.up);
    EXPECT_EQ(q, c.expected) << q;
    EXPECT_TRUE(q.IsFinite());
  }
  // The default up is Up; a non-perpendicular up is honoured as far as possible.
  Vector3 fwd{1, -2, 3};
  Quaternion q = Quaternion::LookRotation(fwd);
  ExpectNear(q * Vector3::Forward(), fwd.Normalized());
  EXPECT_NEAR(Vector3::Dot(q * Vector3::Right(), Vector3::Up()), 0.0f, 1e-5f);  // no roll
  // Together with the level right axis, this rules out a result that faces the right way but is
  // upside down.
  EXPECT_GT(Vector3::Dot(q * Vector3::Up(), Vector3::Up()), 0.0f);
  // Looking up is a pitch of -90 degrees, which reads as 270. Yaw and roll are interchangeable
  // there, and both are expected as 0.
  EXPECT_EQ(Quaternion::LookRotation(Vector3::Up()).EulerAngles(), (Vector3{270, 0, 0}));
}

// Lengths don't matter, only directions. Opposite pairs are the hard case: their cross product is
// zero and infinitely many half turns fit, so only the result is checked and not the axis. The
// pair (1, 1, 0) and (-2, -2, 0) tests this off the main axes.
TEST(Quaternion, FromToRotationTurnsOneDirectionOntoAnother) {
  const Vector3 pairs[][2] = {
      {Vector3::Forward(), Vector3::Right()}, {{1, 2, 3}, {-3, 0.5f, 2}}, {Vector3::Up(), Vector3::Up() * 4},
      {Vector3::Forward(), Vector3::Back()},  {Vector3::Up(), Vector3::Down()}, {{1, 1, 0}, {-2, -2, 0}},
  };
  for (const auto& p : pairs) {
    Quaternion q = Quaternion::FromToRotation(p[0], p[1]);
    EXPECT_TRUE(q.IsFinite()) << p[0] << " " << p[1];
    ExpectNear(q * p[0].Normalized(), p[1].Normalized());
    EXPECT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-5f);
  }
  // A zero vector has no direction to turn from, so nothing is rotated.
  EXPECT_EQ(Quaternion::FromToRotation(Vector3::Zero(), Vector3::Up()), Quaternion::Identity());
  // Shortest arc: the rotation axis is perpendicular to both.
  EXPECT_EQ(Quaternion::FromToRotation(Vector3::Forward(), Vector3::Right()), Quaternion::Euler(0, 90, 0));
}

TEST(Quaternion, NormalizedAndIsFinite) {
  // Normalising falls back to the identity when the length is 0, so the result can still be used
  // as a rotation.
  EXPECT_EQ((Quaternion{0, 0, 0, 0}).Normalized(), Quaternion::Identity());
  Quaternion q{0, 3, 0, 4};
  q.Normalize();
  // The length is sqrt(9 + 16) = 5, giving 3 / 5 and 4 / 5.
  EXPECT_FLOAT_EQ(q.y, 0.6f);
  EXPECT_FLOAT_EQ(q.w, 0.8f);
  EXPECT_FALSE((Quaternion{std::numeric_limits<float>::quiet_NaN(), 0, 0, 1}).IsFinite());
  EXPECT_TRUE(Quaternion::Euler(1, 2, 3).IsFinite());
}

}  // namespace
}  // namespace vk
