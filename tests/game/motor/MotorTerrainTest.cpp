// The motor on the test scene's features: the ladder (a trigger that makes the first-person
// controller climb) and the slope steeper than the slope limit.
#include <gtest/gtest.h>

#include "characters/Ladder.h"
#include "control/FPSController.h"
#include "tests/game/motor/MotorTestWorld.h"

using namespace vk;
using namespace vk::test;

namespace {

TEST(MotorLadderTest, ClimbsOneUnitPerSecondHoldsStillAndFallsWhenReleased) {
  MotorWorld w;
  ASSERT_TRUE(w.loaded) << w.error;
  CharacterMotor& m = w.Motor("Climber");
  // The real first-person controller: the ladder finds it by "inputDirection" and "Climb".
  FPSController& control = w.Object("Climber").AddComponent<FPSController>();
  // Standing in the ladder with no input: the ladder holds it (off the ground, not falling).
  w.Seconds(0.3f);
  EXPECT_TRUE(m.climb) << "the ladder drives the controller";
  EXPECT_FALSE(m.IsGrounded());
  const float rest = w.Position("Climber").y;
  w.Seconds(0.5f);
  EXPECT_NEAR(w.Position("Climber").y, rest, 1e-3f) << "no gravity on the ladder";

  control.inputDirection = Vector3::Forward();
  w.Step();
  const float y1 = w.Position("Climber").y;
  float previous = y1;
  for (int i = 0; i < Steps(1.0f); ++i) {
    w.Step();
    const float y = w.Position("Climber").y;
    ASSERT_GE(y, previous) << "never sinks while climbing, step " << i;
    previous = y;
  }
  EXPECT_NEAR(w.Position("Climber").y - y1, 1.0f, 0.02f);
  EXPECT_FALSE(m.IsGrounded());

  control.inputDirection = Vector3::Zero();
  const float held = w.Position("Climber").y;
  w.Seconds(0.5f);
  EXPECT_NEAR(w.Position("Climber").y, held, 1e-3f) << "held where it stopped";

  control.inputDirection = Vector3{0, 0, -1};
  w.Seconds(0.5f);
  EXPECT_NEAR(w.Position("Climber").y, held - 0.5f, 0.02f) << "backward input climbs down";

  // Let go: the ladder stops reporting, and gravity is back at the next update it does not hold.
  control.inputDirection = Vector3::Forward();
  w.Object("LadderWall").GetTransform().Find("Ladder")->Owner().GetComponent<Ladder>()->SetEnabled(false);
  w.Step(2);
  EXPECT_LT(m.movement.velocity.y, -0.1f);
  w.Seconds(1.5f);
  EXPECT_TRUE(m.IsGrounded());
  EXPECT_NEAR(w.Position("Climber").y, 0.0f, 0.03f);
}

TEST(MotorLadderTest, IgnoresCollidersWithoutAClimbingController) {
  MotorWorld w;
  ASSERT_TRUE(w.loaded) << w.error;
  CharacterMotor& m = w.Motor("Climber");
  w.Seconds(1.0f);
  EXPECT_TRUE(m.IsGrounded());
  EXPECT_NEAR(w.Position("Climber").y, 0.0f, 0.03f);
  EXPECT_FALSE(m.climb);
}

TEST(MotorSlopeTest, SlidesOffGroundSteeperThanTheSlopeLimit) {
  struct Case {
    const char* what;
    Vector3 input;
    float minSideways;  // how far along +Z it ends, at least
    float maxSideways;
  };
  const Case cases[] = {
      {"no input", Vector3::Zero(), -0.05f, 0.05f},
      {"steered across the slope", Vector3::Forward(), 0.5f, 100.0f},
  };
  for (const Case& c : cases) {
    MotorWorld w;
    ASSERT_TRUE(w.loaded) << w.error;
    CharacterMotor& m = w.Motor("Slider");
    const Vector3 start = w.Position("Slider");
    m.inputMoveDirection = c.input;
    bool slid = false;
    float fastestDownhill = 0;
    for (int i = 0; i < Steps(4.0f); ++i) {
      w.Step();
      if (m.IsSliding()) {
        slid = true;
        fastestDownhill = std::min(fastestDownhill, m.movement.velocity.x);
        ASSERT_TRUE(m.TooSteep()) << c.what;
        ASSERT_GT(m.groundNormal.y, 0.4f) << c.what;
        ASSERT_LT(m.groundNormal.y, 0.6f) << c.what << ": the 60 degree slope";
      }
    }
    EXPECT_TRUE(slid) << c.what;
    EXPECT_LT(fastestDownhill, -3.0f) << c.what << ": picks up speed down the slope";
    const Vector3 end = w.Position("Slider");
    EXPECT_LT(end.x, 12.0f) << c.what << ": off the foot of the slope";
    EXPECT_NEAR(end.y, 0.0f, 0.03f) << c.what;
    EXPECT_TRUE(m.IsGrounded()) << c.what;
    EXPECT_FALSE(m.IsSliding()) << c.what << ": flat ground";
    EXPECT_GE(end.z - start.z, c.minSideways) << c.what;
    EXPECT_LE(end.z - start.z, c.maxSideways) << c.what;
  }
}

}  // namespace
