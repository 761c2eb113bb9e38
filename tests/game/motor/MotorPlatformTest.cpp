// Riding the test scene's moving and rotating platforms, and jumping off them in each of the four
// ways of carrying the platform's motion into the air.
#include <gtest/gtest.h>

#include "characters/CharacterMotorTestPlatform.h"
#include "tests/game/motor/MotorTestWorld.h"

using namespace vk;
using namespace vk::test;

namespace {

// Drops the height, so ground-plane speeds and distances can be compared without the rise and fall
// of a jump in them.
Vector3 Flat(Vector3 v) { return Vector3{v.x, 0, v.z}; }

// The rider's place on its platform, in the platform's space.
Vector3 LocalOn(MotorWorld& w, const std::string& platform, const std::string& rider) {
  // The platform's own movement and turning are taken out here, so a rider that is carried along
  // keeps the same local point however far the platform goes, and a change means it slipped.
  return w.Object(platform).GetTransform().InverseTransformPoint(w.Position(rider));
}

TEST(MotorPlatformTest, RidesAMovingPlatform) {
  MotorWorld w;
  ASSERT_TRUE(w.loaded) << w.error;
  // The distances below count on an unbroken 2 units per second along X, which the platform gives
  // with this at 0.
  w.Object("MovingPlatform").GetComponent<CharacterMotorTestPlatform>()->travel = 0;
  CharacterMotor& m = w.Motor("Rider");
  MotorMessageListener& heard = w.Listen("Rider");
  w.Seconds(0.3f);
  const Vector3 local = LocalOn(w, "MovingPlatform", "Rider");
  const Vector3 start = w.Position("Rider");
  for (int i = 0; i < Steps(1.5f); ++i) {
    w.Step();
    ASSERT_TRUE(m.IsGrounded()) << "step " << i;
  }
  EXPECT_LT(Vector3::Distance(LocalOn(w, "MovingPlatform", "Rider"), local), 0.02f) << "stays where it stood";
  // 1.5 s at 2 units per second is 3 units.
  EXPECT_NEAR(w.Position("Rider").x - start.x, 3.0f, 0.05f);
  EXPECT_NEAR(w.Position("Rider").y, start.y, 0.01f);
  EXPECT_EQ(m.movingPlatform.activePlatform.Get(), &w.Object("MovingPlatform"));
  EXPECT_NEAR(m.movingPlatform.platformVelocity.x, 2.0f, 1e-3f);
  // The listener was added before the first step, so this covers settling onto the platform as
  // well as the ride.
  EXPECT_TRUE(heard.heard.empty());

  // Walking on it adds the walk to the ride.
  m.inputMoveDirection = Vector3::Forward();
  // The platform moves along X and the walk goes along Z, so Z alone shows the walk without the
  // ride.
  const float z0 = w.Position("Rider").z;
  w.Seconds(0.25f);
  EXPECT_GT(w.Position("Rider").z - z0, 0.8f);
  EXPECT_TRUE(m.IsGrounded());
}

TEST(MotorPlatformTest, RidesARotatingPlatformAndTurnsWithIt) {
  MotorWorld w;
  ASSERT_TRUE(w.loaded) << w.error;
  CharacterMotor& m = w.Motor("Spinner");
  w.Seconds(0.3f);
  const Transform& platform = w.Object("RotatingPlatform").GetTransform();
  const Vector3 centre = platform.Position();
  const Vector3 offset = Flat(w.Position("Spinner") - centre);
  const Vector3 facing = w.Object("Spinner").GetTransform().Forward();
  w.Seconds(2.0f);  // 90 degrees at 45 degrees per second
  const Quaternion quarter = Quaternion::AngleAxis(90, Vector3::Up());
  EXPECT_LT(Vector3::Distance(Flat(w.Position("Spinner") - centre), quarter * offset), 0.05f);
  // The radius is checked apart from the angle: a rider moved by straight tangent steps would
  // creep outward while still turning at the right rate.
  EXPECT_NEAR(Flat(w.Position("Spinner") - centre).Magnitude(), offset.Magnitude(), 0.03f);
  EXPECT_LT(Vector3::Angle(w.Object("Spinner").GetTransform().Forward(), quarter * facing), 1.0f)
      << "turns with the platform";
  EXPECT_TRUE(m.IsGrounded());
  // The speed of its place on the platform: 45 degrees per second at its distance from the centre.
  EXPECT_NEAR(m.movingPlatform.platformVelocity.Magnitude(), offset.Magnitude() * 45 * math::kDeg2Rad, 0.05f);
}

// Each case runs in a fresh world and takes two references before the jump: the rider's world
// position and its point on the platform. Where it lands against these two tells the four modes
// apart.
TEST(MotorPlatformTest, JumpingOffInEachTransferMode) {
  struct Case {
    const char* platform;
    const char* rider;
    MovementTransferOnJump mode;
  };
  const Case cases[] = {
      {"MovingPlatform", "Rider", MovementTransferOnJump::None},
      {"MovingPlatform", "Rider", MovementTransferOnJump::InitTransfer},
      {"MovingPlatform", "Rider", MovementTransferOnJump::PermaTransfer},
      {"MovingPlatform", "Rider", MovementTransferOnJump::PermaLocked},
      {"RotatingPlatform", "Spinner", MovementTransferOnJump::None},
      {"RotatingPlatform", "Spinner", MovementTransferOnJump::InitTransfer},
      {"RotatingPlatform", "Spinner", MovementTransferOnJump::PermaTransfer},
      {"RotatingPlatform", "Spinner", MovementTransferOnJump::PermaLocked},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.platform) + " mode " + std::to_string(static_cast<int>(c.mode));
    MotorWorld w;
    ASSERT_TRUE(w.loaded) << w.error;
    w.Object("MovingPlatform").GetComponent<CharacterMotorTestPlatform>()->travel = 0;
    CharacterMotor& m = w.Motor(c.rider);
    MotorMessageListener& heard = w.Listen(c.rider);
    m.movingPlatform.movementTransfer = c.mode;
    w.Seconds(0.5f);
    ASSERT_TRUE(m.IsGrounded()) << what;

    const Vector3 local = LocalOn(w, c.platform, c.rider);
    const Vector3 start = w.Position(c.rider);
    const Vector3 platformVelocity = Flat(m.movingPlatform.platformVelocity);
    // With a platform at rest the modes would look alike, since a take-off speed near 0 would
    // satisfy both None and InitTransfer. This keeps the comparisons below meaningful.
    ASSERT_GT(platformVelocity.Magnitude(), 1.5f) << what;
    // Held for one step only, so that a single press gives the single OnJump counted below.
    m.inputJump = true;
    w.Step();
    m.inputJump = false;
    ASSERT_EQ(heard.Count("OnJump"), 1) << what;
    const Vector3 takeOff = Flat(m.movement.velocity);
    bool landed = false;
    // The loop ends at the first grounded step, because the platform may carry the rider again
    // from then on and blur how far the jump itself took it. The limit is 150 steps.
    for (int i = 0; i < Steps(3.0f) && !landed; ++i) {
      w.Step();
      landed = m.IsGrounded();
    }
    ASSERT_TRUE(landed) << what;
    const Vector3 moved = Flat(w.Position(c.rider) - start);
    // Puts the saved local point back through the platform's present transform, which gives the
    // place the rider would have reached had it never jumped.
    const Vector3 carried = Flat(w.Object(c.platform).GetTransform().TransformPoint(local) - start);
    ASSERT_GT(carried.Magnitude(), 0.6f) << what << ": the platform moved on during the jump";

    switch (c.mode) {
      case MovementTransferOnJump::None:
        EXPECT_LT(takeOff.Magnitude(), 0.05f) << what;
        EXPECT_LT(moved.Magnitude(), 0.05f) << what << ": straight up and down where it left";
        break;
      case MovementTransferOnJump::InitTransfer:
        EXPECT_LT(Vector3::Distance(takeOff, platformVelocity), 0.05f) << what << ": leaves with the platform's speed";
        EXPECT_LT(moved.Magnitude(), 0.5f * carried.Magnitude()) << what << ": then air control stops it";
        break;
      case MovementTransferOnJump::PermaTransfer:
        EXPECT_LT(Vector3::Distance(takeOff, platformVelocity), 0.05f) << what;
        // The dot product is the part of the movement that lies along the platform's way. If the
        // platform carried the point 2 units, the rider must cover at least 1.8 that way and at
        // most 2.5 in total. The bounds are loose because a jump from the rotating platform leaves
        // in a straight line while the platform's point follows an arc.
        EXPECT_GE(Vector3::Dot(moved, carried.Normalized()), 0.9f * carried.Magnitude())
            << what << ": keeps up with the platform through the air";
        EXPECT_LE(moved.Magnitude(), 1.25f * carried.Magnitude()) << what << ": and is not flung past it";
        break;
      case MovementTransferOnJump::PermaLocked:
        // The character's own velocity stays near zero although it travels: in this mode the
        // platform's motion shows in the position, not in movement.velocity.
        EXPECT_LT(takeOff.Magnitude(), 0.05f) << what;
        EXPECT_LT(Vector3::Distance(moved, carried), 0.05f) << what << ": carried by the platform through the air";
        break;
    }
    EXPECT_EQ(heard.Count("OnLand"), 1) << what;
  }
}

}  // namespace
